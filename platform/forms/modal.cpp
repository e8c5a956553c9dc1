// The interactive side of the layer's modal windows: message boxes, popup
// menus and the open, save, colour and font dialogs drawn inside the desktop
// and driven by mouse and keyboard. While one is open, input for other
// windows is dropped, as a modal window on Windows keeps its owner from
// reacting.
#include "platform/forms/modal.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/core/cp932.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"

namespace vforms {

namespace v = vplat;

namespace {

// Captions are written here as UTF-8 literals, while the window text in this layer is walked as
// CP932 bytes (see the lead-byte checks below), so each Japanese literal has to pass through here
// before it is measured or drawn.
std::string J(const char* utf8) { return v::Utf8ToCp932(utf8); }

// COLORREF holds blue, green and red from the high byte down, so 0x6A240A is red 0x0A, green 0x24
// and blue 0x6A, a dark blue. The hex constants in the drawing code below read the same way.
constexpr COLORREF kFace = 0xF0F0F0;
constexpr COLORREF kSelBack = 0x6A240A;

// The rectangle is in client coordinates with right and bottom excluded. `id` is what a message
// box returns for the button; the dialogs test their buttons by rectangle instead.
struct Button {
  RECT r;
  std::string caption;
  int id;
};

// Right and bottom are outside, so neighbours that share an edge, like the stacked rows of a menu,
// never both claim a point.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A window of the modal: a borderless or captioned form drawn by hand.
Form* MakeWindow(const std::string& caption, int x, int y, int w, int h, bool withCaption) {
  // Position and size are those of the outer window, which is why callers size captioned windows
  // with OuterFor first. The form comes back loaded but not shown: the caller shows it, paints it
  // and must unload it on every way out.
  FormDescription d;
  d.name = "VFORMS_MODAL";
  d.caption = caption;
  d.border = withCaption ? BorderStyle::Fixed : BorderStyle::None;
  d.minButton = d.maxButton = false;
  d.controlBox = withCaption;
  d.exStyle = ws::kExTopmost;
  d.left = x;
  d.top = y;
  d.width = w;
  d.height = h;
  d.backColor = kFace;
  d.autoRedraw = true;
  d.font = FontSpec{"MS UI Gothic", 12};
  Form* f = Form::Load(d);
  f->SetForeColor(0);
  return f;
}

// Outer size for a client size of a captioned window.
SIZE OuterFor(int cw, int ch, bool withCaption) {
  // With a 3 pixel frame and a 19 pixel caption, a 200 x 100 client needs 206 x 125. A borderless
  // window is all client and keeps its size. OuterFor(0, 0, true).cx gives the width of the two
  // side frames alone, which RunMessageBox uses.
  int fx = v::GetSystemMetrics(v::SM_CXFIXEDFRAME), fy = v::GetSystemMetrics(v::SM_CYFIXEDFRAME);
  int cap = withCaption ? v::GetSystemMetrics(v::SM_CYCAPTION) : 0;
  if (!withCaption) return SIZE{cw, ch};
  return SIZE{cw + 2 * fx, ch + 2 * fy + cap};
}

POINT CenterOver(HWND owner, int w, int h) {
  // Modal windows stay in the work area, clear of the task bar, centred over
  // the part of the owner that is seen: on the work area and, for a child
  // window, within its parents' client areas. An owner far larger than the
  // screen (or mostly off it) would put them at an edge. An owner not seen
  // at all gives the work area's centre.
  const RECT work = v::GetWorkArea();
  RECT r = work;
  if (owner && v::IsWindow(owner) && v::IsWindowVisible(owner)) {
    RECT seen{};
    v::GetWindowRect(owner, &seen);
    // Intersects `seen` with another rectangle. When the two do not overlap, left ends up at or
    // beyond right (or top beyond bottom); nothing corrects that here, and the test after the cuts
    // treats it as an owner that is not seen.
    auto cut = [&seen](const RECT& by) {
      seen = RECT{std::max(seen.left, by.left), std::max(seen.top, by.top), std::min(seen.right, by.right),
                  std::min(seen.bottom, by.bottom)};
    };
    cut(work);
    for (HWND p = v::GetParent(owner); p; p = v::GetParent(p)) cut(v::ClientScreenRect(p));
    if (seen.left < seen.right && seen.top < seen.bottom) r = seen;
  }
  // Take a work area of 800 x 570, a window of 300 x 200 and an owner seen from 600 to 800 over
  // the full height. Centring gives x = 600 + (200 - 300) / 2 = 550, which the clamp pulls back to
  // 500, and y = 185. The inner max with 0 keeps the upper bound from falling below the lower one,
  // which std::clamp does not allow, when the window is larger than the work area.
  int x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - h) / 2;
  x = std::clamp(x, 0, std::max(0, static_cast<int>(work.right) - w));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(work.bottom) - h));
  return POINT{x, y};
}

// Takes a modal window off the screen. What it covered is painted again at
// once, and shown at once in the real window: the program often goes
// straight on to work without pumping (the save a dialog asked for), and the
// window must not stay on the screen meanwhile.
void CloseModalWindow(Form* f) {
  f->Unload();
  v::PresentChangesNow();
}

void DrawButton(Form* f, const Button& b, bool focused, bool pressed = false) {
  // LineBox and Line are given the last pixel to draw, while a RECT's right and bottom lie just
  // outside it, hence the "- 1". The fill also erases an earlier focus frame, so redrawing a
  // button is enough to move the focus mark.
  f->LineBox(b.r.left, b.r.top, b.r.right - 1, b.r.bottom - 1, pressed ? 0x808080 : 0x404040, true, kFace);
  if (!pressed) {
    f->Line(b.r.left, b.r.top, b.r.right - 1, b.r.top, 0xFFFFFF);
    f->Line(b.r.left, b.r.top, b.r.left, b.r.bottom - 1, 0xFFFFFF);
  }
  int tw = f->TextWidth(b.caption), th = f->TextHeight();
  f->SetForeColor(0);
  f->PrintAt((b.r.left + b.r.right - tw) / 2, (b.r.top + b.r.bottom - th) / 2, b.caption);
  if (focused) f->LineBox(b.r.left + 3, b.r.top + 3, b.r.right - 4, b.r.bottom - 4, 0x808080);
}

// Runs a modal loop: `handle` gets every input message meant for one of
// `windows` (client position converted to the first window's client area)
// and returns true when the modal is done. Other windows' input is dropped.
// Returns false when the program was told to quit meanwhile.
bool InCloseBoxOf(HWND h, POINT client) {
  // The close box is compared in coordinates of the whole window, so the client point is shifted
  // by the left and top insets. With insets of 3 and 22, a press at client (180, -12) becomes
  // (183, 10).
  RECT box = v::CloseBoxRect(h);
  RECT in = v::NonClientInsets(h);
  int x = client.x + in.left, y = client.y + in.top;
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// The handler can be called with a null form: button and key messages from outside the windows
// still arrive, so it must test the form before using a position. True means either that the
// handler finished or that one of the windows has gone, so a caller that needs an answer must also
// check that one was set.
bool RunLoop(const std::vector<Form*>& windows, const std::function<bool(const v::InputMessage&, Form*)>& handle) {
  // The desktop keeps the other windows out of reach while the loop runs.
  struct ModalScope {
    // Keeps the previous modal window and puts it back in the destructor, on every return path.
    // Handlers may open another modal from inside this loop, and without the restore the outer one
    // would lose its hold on the input when the inner one closes.
    HWND before;
    explicit ModalScope(HWND h) : before(v::SetModalWindow(h)) {}
    ~ModalScope() { v::SetModalWindow(before); }
  } scope(windows.empty() ? 0 : windows.front()->hWnd());
  HWND closePressed = 0;
  for (;;) {
    v::PumpInput();
    // The end request closes the modal as cancelled and stays set, for the
    // loops the modal was opened from.
    if (v::QuitRequested()) return false;
    v::InputMessage m;
    while (v::PeekInputMessage(m)) {
      if (m.kind == v::InputKind::Quit) return false;
      Form* target = nullptr;
      // Climbs from the window that got the message through its parents, so input to a child such
      // as the file dialog's name box counts as input to the dialog. `m.hwnd` keeps naming the
      // child, which lets a handler tell the two apart.
      for (HWND h = m.hwnd; h && !target; h = v::GetParent(h))
        for (Form* w : windows)
          if (w->Exists() && w->hWnd() == h) target = w;
      // Mouse moves and typed text from elsewhere are dropped. Button messages pass so that a
      // release outside the window can cancel a press begun on a button, and keys pass so that the
      // modal answers them even when another window has the focus.
      if (!target && m.kind != v::InputKind::ButtonDown && m.kind != v::InputKind::ButtonUp &&
          m.kind != v::InputKind::KeyDown)
        continue;
      if (target && target->hWnd() != m.hwnd) {
        POINT p = m.pos;
        v::ClientToScreen(m.hwnd, &p);
        v::ScreenToClient(target->hWnd(), &p);
        m.pos = p;
      }
      // The close box of the modal window acts as Esc.
      if (target && m.kind == v::InputKind::ButtonDown && m.button == v::MK_LBUTTON && (m.pos.x < 0 || m.pos.y < 0) &&
          InCloseBoxOf(target->hWnd(), m.pos)) {
        // The title bar lies above the client area, so its points have negative coordinates. The
        // press only remembers the window; the release decides, so the user can still slide off
        // the box to change their mind.
        closePressed = target->hWnd();
        continue;
      }
      // The release that belongs to a close box press is swallowed whether or not it lands on the
      // box, since the handler never saw the press.
      if (closePressed && m.kind == v::InputKind::ButtonUp && m.button == v::MK_LBUTTON) {
        bool inside = target && target->hWnd() == closePressed && InCloseBoxOf(closePressed, m.pos);
        closePressed = 0;
        if (inside) {
          // The handler gets an ordinary Esc key press and decides what it means. A message box
          // without an escape answer ignores it and stays open.
          v::InputMessage esc;
          esc.kind = v::InputKind::KeyDown;
          esc.hwnd = target->hWnd();
          esc.vk = v::VK_ESCAPE;
          if (handle(esc, target)) return true;
        }
        continue;
      }
      if (handle(m, target)) return true;
    }
    // Checked once the queue is empty, because a handled message may have unloaded a window;
    // without it the loop would wait for input to a window that no longer exists.
    for (Form* w : windows)
      if (!w->Exists()) return true;
    // Rests as every waiting loop does: until the next input, the end
    // request among it, or a moment at most.
    RestForInput();
  }
}

// Gives the caption as drawn and, if asked, the upper-cased mnemonic: "Yes(&Y)" yields "Yes(Y)"
// and 'Y'. Only the ampersand is dropped; the letter after it is copied by the next pass. `key` is
// left untouched when there is no mnemonic, so callers set it to 0 first. An ampersand at the very
// end is kept as text.
std::string StripMnemonic(const std::string& s, char* key = nullptr) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (v::IsLeadByte(s[i]) && i + 1 < s.size()) {
      out += s.substr(i, 2);
      ++i;
      continue;
    }
    if (s[i] == '&' && i + 1 < s.size()) {
      if (key) *key = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
      continue;
    }
    out += s[i];
  }
  return out;
}

// ---- Message box -------------------------------------------------------------

// Each line broken into lines no wider than `width` pixels: after the last
// space that keeps a piece within the width, or else between two characters
// (never inside a double-byte one). A piece holds one character at least.
std::vector<std::string> BreakToWidth(const TextFont& font, const std::vector<std::string>& lines, int width) {
  std::vector<std::string> out;
  for (std::string rest : lines) {
    // If every character were 6 pixels wide and the width 50, "alpha beta gamma" would fit up to
    // "alpha be"; the last space there sets the cut at 6, giving "alpha ". "beta gamma" is still
    // 60 pixels, so "beta " is cut next and "gamma" remains. The space stays at the end of its
    // piece.
    while (!rest.empty() && MeasureText(font, rest).cx > width) {
      size_t fit = 0, space = 0;
      for (size_t i = 0; i < rest.size();) {
        const size_t next = i + ((v::IsLeadByte(rest[i]) && i + 1 < rest.size()) ? 2 : 1);
        // `fit` is 0 only before the first character, so that one is accepted however narrow the
        // width is. Each round therefore removes something and the loop ends even for a zero or
        // negative width.
        if (fit && MeasureText(font, rest.substr(0, next)).cx > width) break;
        // A space at the very start is not a place to break, as it would give a piece holding
        // nothing else.
        if (rest[i] == ' ' && i) space = next;
        fit = i = next;
      }
      const size_t cut = space ? space : fit;
      out.push_back(rest.substr(0, cut));
      rest.erase(0, cut);
    }
    // An empty line skips the loop and is still added here, so blank lines in a message survive.
    out.push_back(std::move(rest));
  }
  return out;
}

int RunMessageBox(HWND owner, const std::string& text, const std::string& title, UINT type) {
  std::vector<int> ids = MessageBoxButtons(type);
  auto captionOf = [](int id) {
    switch (id) {
      case IDOK: return J("OK");
      case IDCANCEL: return J("キャンセル");
      case IDABORT: return J("中止(&A)");
      case IDRETRY: return J("再試行(&R)");
      case IDIGNORE: return J("無視(&I)");
      case IDYES: return J("はい(&Y)");
      case IDNO: return J("いいえ(&N)");
    }
    return std::string("?");
  };
  std::vector<std::string> lines;
  std::string cur;
  // Splits at line feeds and drops carriage returns, so "a\r\nb" and "a\nb" both give two lines.
  // Double-byte characters are taken whole. The last line is added after the loop even when empty,
  // so there is at least one line to measure.
  for (size_t i = 0; i < text.size(); ++i) {
    if (v::IsLeadByte(text[i]) && i + 1 < text.size()) {
      cur += text.substr(i, 2);
      ++i;
    } else if (text[i] == '\r') {
    } else if (text[i] == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += text[i];
    }
  }
  lines.push_back(cur);
  TextFont font;
  font.pixelHeight = 12;
  bool icon = (type & 0xF0) != 0;
  int iconW = icon ? 44 : 0;
  // The box stays as wide as the work area at most: a longer line (a long
  // path) is broken to fit, as Windows breaks a message box's text.
  const RECT work = v::GetWorkArea();
  // The 40 is a 20 pixel margin on each side, the same as in `cw` below; both must change
  // together. With a work area 1024 wide, side frames of 6 in all and an icon, the text may take
  // 1024 - 6 - 44 - 40 = 934 pixels.
  const int widest = static_cast<int>(work.right - work.left) - OuterFor(0, 0, true).cx - iconW - 40;
  lines = BreakToWidth(font, lines, widest);
  int lh = LineHeight(font), tw = 0;
  for (const auto& l : lines) tw = std::max<int>(tw, MeasureText(font, l).cx);
  int bw = 75, bh = 23, gap = 8;
  // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, so the client area is at least 281 wide even
  // when the text is short.
  int buttonsW = static_cast<int>(ids.size()) * bw + (static_cast<int>(ids.size()) - 1) * gap;
  int cw = std::max(iconW + tw + 40, buttonsW + 40);
  // The text block is never lower than the 32 pixel icon beside it. The height then adds up from
  // the top: margin 20, block, gap 20, buttons 23, margin 12, which makes 107 for a single short
  // line with an icon. The button row is placed from the bottom by the same 12 and 23.
  int textH = std::max<int>(static_cast<int>(lines.size()) * lh, icon ? 32 : 0);
  int ch = 20 + textH + 20 + bh + 12;
  SIZE outer = OuterFor(cw, ch, true);
  POINT at = CenterOver(owner, outer.cx, outer.cy);
  Form* f = MakeWindow(title, at.x, at.y, outer.cx, outer.cy, true);
  f->Show();
  std::vector<Button> buttons;
  int bx = (cw - buttonsW) / 2, by = ch - 12 - bh;
  for (int id : ids) {
    buttons.push_back({RECT{bx, by, bx + bw, by + bh}, StripMnemonic(captionOf(id)), id});
    bx += bw + gap;
  }
  // The default button is in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1. An index
  // beyond the buttons of this box falls back to the first.
  size_t def = (type >> 8) & 0xF;
  if (def >= buttons.size()) def = 0;
  size_t focus = def;
  auto paint = [&] {
    f->Cls();
    if (icon) {
      COLORREF c = (type & 0xF0) == MB_ICONSTOP ? 0x0000CC : (type & 0xF0) == MB_ICONEXCLAMATION ? 0x00C8FF : 0xCC6600;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          // Draws a filled disc of radius 15 about (16, 16) within the 32 pixel square. With the
          // offset of 20 its middle is (36, 36), the point the mark is centred on below.
          int dx = x - 16, dy = y - 16;
          if (dx * dx + dy * dy <= 15 * 15) f->PSet(20 + x, 20 + y, c);
        }
      const char* mark = (type & 0xF0) == MB_ICONSTOP ? "X" : (type & 0xF0) == MB_ICONQUESTION ? "?" : (type & 0xF0) == MB_ICONEXCLAMATION ? "!" : "i";
      f->SetForeColor(0xFFFFFF);
      f->PrintAt(36 - f->TextWidth(mark) / 2, 36 - f->TextHeight() / 2, mark);
    }
    f->SetForeColor(0);
    int y = 20 + (textH - static_cast<int>(lines.size()) * lh) / 2;
    for (const auto& l : lines) {
      f->PrintAt(20 + iconW, y, l);
      y += lh;
    }
    for (size_t i = 0; i < buttons.size(); ++i) DrawButton(f, buttons[i], i == focus);
  };
  paint();
  int escape = MessageBoxEscapeAnswer(type);
  int result = 0;
  int pressed = -1;
  bool ok = RunLoop({f}, [&](const v::InputMessage& m, Form* t) {
    if (m.kind == v::InputKind::ButtonDown && t && m.button == v::MK_LBUTTON) {
      for (size_t i = 0; i < buttons.size(); ++i)
        if (In(buttons[i].r, m.pos)) pressed = static_cast<int>(i);
    } else if (m.kind == v::InputKind::ButtonUp && m.button == v::MK_LBUTTON) {
      // A click counts only when press and release fall on the same button. Any other release
      // clears `pressed`, so a later one cannot complete an old press.
      if (pressed >= 0 && t && In(buttons[pressed].r, m.pos)) {
        result = buttons[pressed].id;
        return true;
      }
      pressed = -1;
    } else if (m.kind == v::InputKind::KeyDown) {
      // Enter and Space take the button with the focus, which Tab or the arrows may have moved off
      // the default one.
      if (m.vk == v::VK_RETURN || m.vk == v::VK_SPACE) {
        result = buttons[focus].id;
        return true;
      }
      if (m.vk == v::VK_ESCAPE && escape) {
        result = escape;
        return true;
      }
      if (m.vk == v::VK_TAB || m.vk == v::VK_RIGHT || m.vk == v::VK_LEFT) {
        int step = (m.vk == v::VK_LEFT || (m.vk == v::VK_TAB && v::KeyDown(v::VK_SHIFT))) ? -1 : 1;
        // The size is added before the step because the index is unsigned: from button 0 of two, a
        // step of -1 gives (0 + 2 - 1) % 2 = 1, the last button.
        focus = (focus + buttons.size() + step) % buttons.size();
        paint();
      }
      // The stored captions have lost their ampersands, so the mnemonic is read again from the
      // original text. Virtual-key codes of letters equal their upper-case ASCII codes, so the two
      // compare directly.
      for (const auto& b : buttons) {
        char key = 0;
        StripMnemonic(captionOf(b.id), &key);
        if (key && m.vk == key) {
          result = b.id;
          return true;
        }
      }
    }
    return false;
  });
  CloseModalWindow(f);
  // Covers the quit request and a window that vanished without an answer. The caller still gets
  // the id of a button: the escape answer if the box has one, otherwise the default button, not
  // the one that had the focus.
  if (!ok || !result) result = escape ? escape : buttons[def].id;
  return result;
}

// ---- Popup menu ------------------------------------------------------------

struct MenuLevel {
  // Points into the menu's own items and is not owned, so the menu must not gain or lose entries
  // while it is shown.
  MenuItem* popup;
  Form* win = nullptr;
  // One rectangle per child, separators included, so a row number is also an index into the
  // children.
  std::vector<RECT> rows;  // client rectangles of the children
  int hot = -1;
};

// `levels` is the stack of open popups: the root at the bottom, the deepest submenu on top, and
// the top one takes the keys. RunLoop works on a fixed set of windows, while submenus come and go
// here, so the menu pumps its own input. `result` starts as dismissed and only `choose` changes
// it, so quitting reads as a dismissal.
std::string RunMenu(Menu&, MenuItem& root, Form*, int x, int y, MenuButton) {
  TextFont font;
  font.pixelHeight = 12;
  int lh = LineHeight(font);
  std::vector<MenuLevel> levels;
  auto open = [&](MenuItem* popup, int px, int py) {
    MenuLevel lv;
    lv.popup = popup;
    int w = 120, hgt = 4;
    for (const auto& c : popup->children) {
      // The extra 48 pixels leave room for the check mark left of the text, which starts 20 in,
      // and for the submenu arrow at the right edge. The row heights added up here must match
      // those used for the rectangles below: with a line height of 12, two commands and a
      // separator make 4 + 20 + 20 + 8 + 4 = 56.
      int iw = MeasureText(font, StripMnemonic(c.caption)).cx + 48;
      w = std::max(w, iw);
      hgt += c.kind == MenuItemKind::Separator ? 8 : lh + 8;
    }
    hgt += 4;
    // A menu opens upwards rather than under the task bar.
    int sx = std::min(px, std::max(0, v::Screen().width - w));
    int sy = std::min(py, std::max(0, static_cast<int>(v::GetWorkArea().bottom) - hgt));
    lv.win = MakeWindow("", sx, sy, w, hgt, false);
    int top = 4;
    for (const auto& c : popup->children) {
      int rh = c.kind == MenuItemKind::Separator ? 8 : lh + 8;
      lv.rows.push_back(RECT{2, top, w - 2, top + rh});
      top += rh;
    }
    // This can move the vector's storage, so a reference to a level must not be used after a
    // submenu has opened; `hover` therefore works with the index.
    levels.push_back(lv);
    levels.back().win->Show();
  };
  auto paint = [&](MenuLevel& lv) {
    Form* f = lv.win;
    int w = f->ScaleWidth(), h = f->ScaleHeight();
    f->LineBox(0, 0, w - 1, h - 1, 0x808080, true, kFace);
    for (size_t i = 0; i < lv.popup->children.size(); ++i) {
      const MenuItem& c = lv.popup->children[i];
      const RECT& r = lv.rows[i];
      if (c.kind == MenuItemKind::Separator) {
        f->Line(r.left + 2, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2, 0xA0A0A0);
        continue;
      }
      bool hot = static_cast<int>(i) == lv.hot;
      if (hot) f->LineBox(r.left, r.top, r.right - 1, r.bottom - 1, kSelBack, true, kSelBack);
      // Disabled is tested before hot, so a greyed entry keeps its grey text even under the
      // highlight.
      COLORREF fg = !c.enabled ? 0x909090 : hot ? 0xFFFFFF : 0;
      f->SetForeColor(fg);
      f->PrintAt(r.left + 20, r.top + 4, StripMnemonic(c.caption));
      if (c.checked) f->PrintAt(r.left + 5, r.top + 4, "v");
      if (c.kind == MenuItemKind::Popup) f->PrintAt(r.right - 14, r.top + 4, ">");
    }
  };
  open(&root, x, y);
  paint(levels[0]);
  std::string result = kMenuDismissed;
  auto levelAt = [&](POINT screen, int& row) -> int {
    // Searches from the deepest level down because a submenu lies partly over its parent, and the
    // one in front must win. The result is -1 outside every window; `row` means something only
    // when a level is returned.
    for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
      POINT p = screen;
      v::ScreenToClient(levels[l].win->hWnd(), &p);
      for (size_t i = 0; i < levels[l].rows.size(); ++i)
        if (In(levels[l].rows[i], p)) {
          row = static_cast<int>(i);
          return l;
        }
      // The border and the gaps around the rows still belong to the menu: the level is returned
      // with row -1, so a press there does not dismiss it.
      if (p.x >= 0 && p.y >= 0 && p.x < levels[l].win->ScaleWidth() && p.y < levels[l].win->ScaleHeight()) {
        row = -1;
        return l;
      }
    }
    return -1;
  };
  auto closeAbove = [&](int l) {
    // Keeps levels 0 to l, so -1 closes the whole menu. The window is unloaded before its entry is
    // popped, as the entry holds the only pointer to it here.
    while (static_cast<int>(levels.size()) > l + 1) {
      levels.back().win->Unload();
      levels.pop_back();
    }
  };
  auto hover = [&](int l, int row) {
    // Deeper submenus close first, since they belonged to the row that was hot before. Then the
    // new row is highlighted, and if it is an enabled popup with children, its submenu opens.
    closeAbove(l);
    if (levels[l].hot != row) {
      levels[l].hot = row;
      paint(levels[l]);
    }
    if (row >= 0) {
      MenuItem& c = levels[l].popup->children[row];
      if (c.kind == MenuItemKind::Popup && c.enabled && !c.children.empty()) {
        RECT wr;
        v::GetWindowRect(levels[l].win->hWnd(), &wr);
        // The submenu overlaps its parent by 4 pixels, so the pointer can cross without leaving
        // the menu. Menu windows have no frame, so a row's client top can be added straight to the
        // window's top.
        open(&c, wr.right - 4, wr.top + levels[l].rows[row].top);
        paint(levels.back());
      }
    }
  };
  // Chooses the hot row of level l: a command ends the menu.
  auto choose = [&](int l, int row) {
    if (row < 0) return false;
    MenuItem& c = levels[l].popup->children[row];
    // Submenus, separators and greyed commands are refused, and the menu then stays open.
    if (c.kind == MenuItemKind::Command && c.enabled) {
      result = c.name;
      return true;
    }
    return false;
  };
  // Takes the buttons as they are at the start, so the press that opened the menu, if still held,
  // is not mistaken for a new one outside it. Only bits that are newly set count: 1 before and 3
  // now leaves 2.
  int buttonsBefore = v::ButtonsDown();
  for (;;) {
    bool done = false, quit = false;
    v::PumpInput();
    if (v::QuitRequested()) break;
    {
      // A press outside every menu window (the bare desktop included, which
      // sends no message) dismisses the menu.
      int now = v::ButtonsDown();
      int row = -1;
      if ((now & ~buttonsBefore) && levelAt(v::PointerPos(), row) < 0) done = true;
      buttonsBefore = now;
    }
    v::InputMessage m;
    while (!done && v::PeekInputMessage(m)) {
      if (m.kind == v::InputKind::Quit) {
        quit = true;
        break;
      }
      // The pointer's screen position is used instead of the message's own, because the message
      // may belong to any of the open windows and `levelAt` converts to each of them itself.
      POINT sp = v::PointerPos();
      int row = -1;
      int l = levelAt(sp, row);
      switch (m.kind) {
        case v::InputKind::MouseMove:
          if (l >= 0) hover(l, row);
          break;
        case v::InputKind::ButtonDown:
          if (l < 0) done = true;  // a click elsewhere dismisses
          break;
        case v::InputKind::ButtonUp:
          // The button is not checked, so releasing either one chooses. A release outside the menu
          // or on a row that cannot be chosen leaves it open.
          if (l >= 0 && choose(l, row)) done = true;
          break;
        case v::InputKind::KeyDown: {
          MenuLevel& lv = levels.back();
          int n = static_cast<int>(lv.popup->children.size());
          auto step = [&](int d) {
            int r = lv.hot;
            for (int k = 0; k < n; ++k) {
              // With nothing hot, Down starts at -1 and reaches row 0, while Up starts at 0 and
              // wraps to the last row. Separators are stepped over; greyed entries are not. The
              // loop tries n rows at most, so it ends even when there is nothing but separators.
              r = ((r < 0 ? (d > 0 ? -1 : 0) : r) + d + n) % n;
              if (lv.popup->children[r].kind != MenuItemKind::Separator) break;
            }
            lv.hot = r;
            paint(lv);
          };
          if (m.vk == v::VK_ESCAPE) {
            // Keeping levels up to size - 2 closes just the deepest submenu; Esc dismisses the
            // menu only when the root alone is left.
            if (levels.size() > 1) closeAbove(static_cast<int>(levels.size()) - 2);
            else done = true;
          } else if (m.vk == v::VK_DOWN) {
            step(1);
          } else if (m.vk == v::VK_UP) {
            step(-1);
          } else if (m.vk == v::VK_LEFT && levels.size() > 1) {
            closeAbove(static_cast<int>(levels.size()) - 2);
          } else if ((m.vk == v::VK_RIGHT || m.vk == v::VK_RETURN) && lv.hot >= 0) {
            // Right acts like Enter: it chooses a command and opens a submenu. A greyed command is
            // not chosen; `hover` then leaves it highlighted.
            int lvl = static_cast<int>(levels.size()) - 1;
            if (choose(lvl, lv.hot)) done = true;
            else hover(lvl, lv.hot);
          } else {
            // Mnemonics are looked up in the deepest open level only, and the first match ends the
            // search even if that entry is greyed.
            for (int r = 0; r < n; ++r) {
              char key = 0;
              StripMnemonic(lv.popup->children[r].caption, &key);
              if (key && key == m.vk) {
                int lvl = static_cast<int>(levels.size()) - 1;
                if (choose(lvl, r)) done = true;
                else hover(lvl, r);
                break;
              }
            }
          }
          break;
        }
        default: break;
      }
    }
    if (done || quit) break;
    RestForInput();
  }
  // All levels are unloaded before the screen is brought up to date once, so a chosen command that
  // does not pump at once leaves no menu behind.
  closeAbove(-1);
  v::PresentChangesNow();
  return result;
}

// ---- Lists for the file and font dialogs --------------------------------

struct ListBox {
  RECT r;
  std::vector<std::string> items;
  std::vector<bool> greyed;  // per item: shown grey, cannot be chosen
  int sel = -1;
  int top = 0;
  // Leaves 2 pixels free above and below the rows: a box 196 high with rows of 14 shows (196 - 4)
  // / 14 = 13. At least one row is reported, however low the box.
  int Rows(int lh) const { return std::max(1, (r.bottom - r.top - 4) / lh); }
  void Draw(Form* f, int lh) const {
    f->LineBox(r.left, r.top, r.right - 1, r.bottom - 1, 0x808080, true, 0xFFFFFF);
    int rows = Rows(lh);
    for (int i = 0; i < rows && top + i < static_cast<int>(items.size()); ++i) {
      int y = r.top + 2 + i * lh;
      bool s = top + i == sel;
      if (s) f->LineBox(r.left + 2, y, r.right - 3, y + lh - 1, kSelBack, true, kSelBack);
      // `greyed` may be shorter than `items`: the font dialog leaves it empty. The size test has
      // to come first.
      const bool grey = static_cast<size_t>(top + i) < greyed.size() && greyed[top + i];
      f->SetForeColor(grey ? 0x909090 : s ? 0xFFFFFF : 0);
      f->PrintAt(r.left + 4, y, items[top + i]);
    }
    f->SetForeColor(0);
  }
  // Row under a client point, or -1.
  int Hit(POINT p, int lh) const {
    if (!In(r, p)) return -1;
    int i = top + (p.y - r.top - 2) / lh;
    return i >= 0 && i < static_cast<int>(items.size()) ? i : -1;
  }
  void Scroll(int d, int lh) {
    // The list stops with its last item on the last row; one that fits entirely does not scroll.
    int maxTop = std::max(0, static_cast<int>(items.size()) - Rows(lh));
    top = std::clamp(top + d, 0, maxTop);
  }
  void Show(int i, int lh) {
    // Scrolls no further than needed: with 13 rows and `top` at 0, item 13 moves `top` to 1. It
    // changes only the state, so the caller must paint afterwards.
    if (i < top) top = i;
    if (i >= top + Rows(lh)) top = i - Rows(lh) + 1;
  }
};

// ---- File dialog -----------------------------------------------------------

bool RunFileDialog(OPENFILENAMEA& ofn, bool save) {
  auto& fs = DialogFiles();
  std::vector<FileFilter> filters = ParseFileFilter(ofn.lpstrFilter);
  if (filters.empty()) filters.push_back(FileFilter{J("全てのファイル(*.*)"), {"*.*"}});
  // nFilterIndex counts from 1, and 0 also means the first filter. An index of 3 with two filters
  // ends at the second. The fallback filter above makes sure that size() - 1 does not wrap and
  // that `filters[filter]` exists.
  size_t filter = std::clamp<size_t>(ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0, 0, filters.size() - 1);
  std::string dir = ResolveDialogPath("", ofn.lpstrInitialDir.empty() ? fs.currentDir() : ofn.lpstrInitialDir);
  std::string title = ofn.lpstrTitle.empty() ? (save ? J("名前を付けて保存") : J("開く")) : ofn.lpstrTitle;
  int cw = 460, ch = 330;
  SIZE outer = OuterFor(cw, ch, true);
  POINT at = CenterOver(ofn.hwndOwner, outer.cx, outer.cy);
  Form* f = MakeWindow(title, at.x, at.y, outer.cx, outer.cy, true);
  ControlDescription nd;
  nd.name = "FILENAME";
  nd.kind = ControlKind::Edit;
  nd.left = 90;
  nd.top = 236;
  nd.width = 250;
  nd.height = 20;
  nd.style = ws::kEsAutoHScroll;
  nd.exStyle = ws::kExClientEdge;
  f->Show();
  Form* nameBox = f->AddEdit(nd);
  nameBox->SetText(ofn.lpstrFile);
  nameBox->SetFocus();
  nameBox->SelectAll();
  TextFont font;
  font.pixelHeight = 12;
  int lh = LineHeight(font) + 2;
  ListBox list;
  list.r = RECT{10, 30, cw - 10, 226};
  Button ok{RECT{cw - 110, 234, cw - 10, 258}, save ? J("保存") : J("開く"), IDOK};
  Button cancel{RECT{cw - 110, 296, cw - 10, 320}, J("キャンセル"), IDCANCEL};
  Button kind{RECT{90, 266, cw - 120, 290}, "", 0};
  // A name on disk that CP932 cannot spell is listed grey, with its "?"s, so
  // that the user sees it is there; choosing it tells that it cannot be used
  // rather than reaching some other name.
  auto fill = [&] {
    // Must run after every change of `dir` or `filter`, followed by `paint`. `items` and `greyed`
    // grow together, one flag per row. The selection and scroll position are reset because the old
    // row numbers would now mean other entries.
    list.items.clear();
    list.greyed.clear();
    list.items.push_back("..");
    list.greyed.push_back(false);
    for (const auto& s : fs.list(dir, true)) {
      // The brackets mark a folder for the rest of the dialog, which looks at the first character
      // to tell folders from files; `enterDir` takes them off again.
      list.items.push_back("[" + s.name + "]");
      list.greyed.push_back(!s.spellable);
    }
    for (const auto& s : fs.list(dir, false)) {
      bool match = false;
      // One matching pattern is enough. Folders are listed whatever the filter, so the user can
      // always move on.
      for (const auto& p : filters[filter].patterns) match |= MatchPattern(p, s.name);
      if (match) {
        list.items.push_back(s.name);
        list.greyed.push_back(!s.spellable);
      }
    }
    list.sel = -1;
    list.top = 0;
  };
  auto paint = [&] {
    f->Cls();
    f->SetForeColor(0);
    f->PrintAt(10, 10, dir);
    list.Draw(f, lh);
    f->PrintAt(10, 238, J("ファイル名:"));
    f->PrintAt(10, 270, J("種類:"));
    kind.caption = filters[filter].text;
    DrawButton(f, kind, false);
    DrawButton(f, ok, false);
    DrawButton(f, cancel, false);
  };
  fill();
  paint();
  std::string chosen;
  auto refuseUnspellable = [&](const std::string& shown) {
    MessageBoxA(f->hWnd(), UnspellableNameText(shown), title, MB_OK | MB_ICONEXCLAMATION);
  };
  auto enterDir = [&](const std::string& item) {
    if (item == "..") {
      std::string up, name;
      SplitPath(dir, up, name);
      // An empty parent means there is nowhere higher to go, and the folder stays as it is.
      if (!up.empty()) dir = up;
    } else {
      std::string sub = item.substr(1, item.size() - 2);
      dir = dir.empty() || dir.back() == '\\' ? dir + sub : dir + "\\" + sub;
    }
    // Callers pass a reference to an entry of the list, and `fill` clears the list, so `item` must
    // not be read from here on.
    fill();
    paint();
  };
  // Returns true only once `chosen` is set. The order matters: a pattern or a folder name changes
  // what is listed and keeps the dialog open, and only a name that is neither reaches the
  // existence checks.
  auto accept = [&]() -> bool {
    std::string name = nameBox->Text();
    if (name.empty()) return false;
    // Both characters lie below the range of CP932 trail bytes, so a plain byte search cannot hit
    // half of a double-byte character.
    if (name.find('*') != std::string::npos || name.find('?') != std::string::npos) {
      // The typed pattern becomes one more filter and is selected at once: after two given filters
      // it gets index 2. It stays in the cycle of the type button until the dialog closes.
      filters.push_back(FileFilter{name, {name}});
      filter = filters.size() - 1;
      fill();
      paint();
      return false;
    }
    // An absolute name stands as typed, another is seen from the folder
    // shown; "." and ".." are resolved either way.
    std::string path = ResolveDialogPath(dir, name);
    if (fs.dirExists(path)) {
      dir = path;
      nameBox->SetText("");
      fill();
      paint();
      return false;
    }
    std::string pdir, pname;
    SplitPath(path, pdir, pname);
    // OFN_FILEMUSTEXIST checks the folder too, since a file cannot exist without it, so the user
    // is told about the missing folder first.
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !pdir.empty() && !fs.dirExists(pdir)) {
      MessageBoxA(f->hWnd(), path + J("\r\nパスが見つかりません。"), title, MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    if (!save && (ofn.Flags & OFN_FILEMUSTEXIST) && !fs.fileExists(path)) {
      MessageBoxA(f->hWnd(), pname + J("\r\nファイルが見つかりません。\r\nファイル名を確認して再実行してください。"), title,
                  MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // MB_DEFBUTTON2 puts the focus on No, so a bare Enter does not overwrite. Any answer but Yes
    // returns to the dialog with the name still in the box.
    if (save && (ofn.Flags & OFN_OVERWRITEPROMPT) && fs.fileExists(path) &&
        MessageBoxA(f->hWnd(), path + J(" は既に存在します。\r\n上書きしますか?"), title,
                    MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return false;
    chosen = path;
    return true;
  };
  bool done = false;
  bool result = false;
  // The return value of RunLoop is not needed: `result` becomes true only through `accept`, so
  // quitting, the close box and Cancel all leave it false.
  RunLoop({f}, [&](const v::InputMessage& m, Form* t) {
    if (m.kind == v::InputKind::ButtonDown && t && m.button == v::MK_LBUTTON) {
      if (m.hwnd == nameBox->hWnd()) {
        nameBox->HandleMouseDown(m.pos, m.button);
        return false;
      }
      int row = list.Hit(m.pos, lh);
      if (row >= 0 && list.greyed[row]) {
        list.sel = row;
        // Emptying the box stops OK from using a name left over from an earlier choice. The
        // painting comes first so that the row shows as selected behind the message.
        nameBox->SetText("");
        paint();
        refuseUnspellable(list.items[row]);
      } else if (row >= 0) {
        const std::string& it = list.items[row];
        // The first click on a folder selects it and the next click on the same row opens it, with
        // no time limit between them. After `enterDir` the handler returns at once, as `it` refers
        // to an entry that has been cleared.
        if (row == list.sel && (it == ".." || it[0] == '[')) {
          enterDir(it);  // a second click opens a folder
          return false;
        }
        list.sel = row;
        if (it != ".." && it[0] != '[') nameBox->SetText(it);
        paint();
      } else if (In(ok.r, m.pos)) {
        if (accept()) result = done = true;
      } else if (In(cancel.r, m.pos)) {
        done = true;
      } else if (In(kind.r, m.pos)) {
        filter = (filter + 1) % filters.size();
        fill();
        paint();
      } else if (In(list.r, m.pos)) {
        list.Scroll(m.pos.y < (list.r.top + list.r.bottom) / 2 ? -5 : 5, lh);
        paint();
      }
      return done;
    }
    if (m.kind == v::InputKind::Text) {
      // Typed characters CP932 cannot spell would stand as "?" and make
      // another name (or a type filter) of it: they are refused.
      if (m.lossy) refuseUnspellable("");
      else nameBox->HandleText(m.text);
      return false;
    }
    if (m.kind == v::InputKind::KeyDown) {
      if (m.vk == v::VK_ESCAPE) return done = true;
      if (m.vk == v::VK_RETURN) {
        // With an empty name box, Enter applies to the selected row: a grey one is refused and a
        // folder is opened. Typed text takes precedence over the selection.
        if (list.sel >= 0 && nameBox->Text().empty() && list.greyed[list.sel]) {
          refuseUnspellable(list.items[list.sel]);
          return false;
        }
        if (list.sel >= 0 && (list.items[list.sel] == ".." || list.items[list.sel][0] == '[') &&
            nameBox->Text().empty()) {
          enterDir(list.items[list.sel]);
          return false;
        }
        if (accept()) result = done = true;
        return done;
      }
      if (m.vk == v::VK_DOWN || m.vk == v::VK_UP) {
        int n = static_cast<int>(list.items.size());
        if (n) {
          // With nothing selected `sel` is -1, and either arrow moves to the first row.
          list.sel = std::clamp(list.sel + (m.vk == v::VK_DOWN ? 1 : -1), 0, n - 1);
          list.Show(list.sel, lh);
          const std::string& it = list.items[list.sel];
          // Selecting a folder or a grey row empties the name box, which is what makes Enter act
          // on the row instead of an earlier file name.
          if (it != ".." && it[0] != '[' && !list.greyed[list.sel]) nameBox->SetText(it);
          else nameBox->SetText("");
          paint();
        }
        return false;
      }
      nameBox->HandleKey(m.vk);
    }
    return false;
  });
  CloseModalWindow(f);
  // The caller's file name is written only on acceptance and stays untouched after a cancel.
  if (result) ofn.lpstrFile = chosen;
  return result;
}

// ---- Colour dialog -----------------------------------------------------------

bool RunColorDialog(CHOOSECOLORA& cc) {
  static const COLORREF basic[48] = {
      0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF, 0x0000FF, 0x00FFFF,
      0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF, 0x404080, 0x4080FF, 0x00FF00, 0x808000,
      0x804000, 0xFF8080, 0x400080, 0x8000FF, 0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000,
      0x800080, 0xFF0080, 0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
      0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF};
  // The array is used in place and must hold 16 colours. Colours added in the dialog are therefore
  // kept even when it is cancelled; without a caller's array they go to the one from
  // CustomColors().
  COLORREF* custom = cc.lpCustColors ? cc.lpCustColors : CustomColors().data();
  int cw = 8 * 26 + 20, ch = 6 * 22 + 2 * 22 + 120;
  SIZE outer = OuterFor(cw, ch, true);
  POINT at = CenterOver(cc.hwndOwner, outer.cx, outer.cy);
  Form* f = MakeWindow(J("色の設定"), at.x, at.y, outer.cx, outer.cy, true);
  f->Show();
  // Drops the top byte, so that the comparison with the palette entries looks at the colour alone.
  COLORREF current = cc.rgbResult & 0xFFFFFF;
  auto cell = [&](int i, bool isCustom) {
    // The basic colours fill rows 0 to 5, row 6 holds the label, and the custom ones start at row
    // 7. Custom colour 9 is column 1, row 8: its cell runs from (36, 186) to (58, 204).
    int col = i % 8, row = i / 8 + (isCustom ? 7 : 0);
    return RECT{10 + col * 26, 10 + row * 22, 10 + col * 26 + 22, 10 + row * 22 + 18};
  };
  Button ok{RECT{10, ch - 34, 90, ch - 10}, "OK", IDOK};
  Button cancel{RECT{100, ch - 34, 200, ch - 10}, J("キャンセル"), IDCANCEL};
  Button add{RECT{10, ch - 64, cw - 10, ch - 40}, J("作成した色に追加"), 0};
  int nextCustom = 0;
  auto paint = [&] {
    f->Cls();
    for (int i = 0; i < 48; ++i) {
      RECT r = cell(i, false);
      f->LineBox(r.left, r.top, r.right - 1, r.bottom - 1, basic[i] == current ? 0 : 0x808080, true, basic[i]);
    }
    f->PrintAt(10, 6 * 22 + 14, J("作成した色:"));
    for (int i = 0; i < 16; ++i) {
      RECT r = cell(i, true);
      f->LineBox(r.left, r.top, r.right - 1, r.bottom - 1, custom[i] == current ? 0 : 0x808080, true, custom[i]);
    }
    DrawButton(f, add, false);
    DrawButton(f, ok, false);
    DrawButton(f, cancel, false);
    f->LineBox(210, ch - 34, cw - 10, ch - 10, 0, true, current);
  };
  paint();
  bool result = false;
  RunLoop({f}, [&](const v::InputMessage& m, Form* t) {
    if (m.kind == v::InputKind::ButtonDown && t && m.button == v::MK_LBUTTON) {
      for (int i = 0; i < 48; ++i)
        if (In(cell(i, false), m.pos)) current = basic[i];
      for (int i = 0; i < 16; ++i)
        if (In(cell(i, true), m.pos)) current = custom[i];
      if (In(add.r, m.pos)) {
        // Slots are filled from the first one each time the dialog opens, replacing what was
        // there, and wrap round after the sixteenth.
        custom[nextCustom] = current;
        nextCustom = (nextCustom + 1) % 16;
      }
      // Unlike the message box, this dialog acts on the press itself, so `current` is already up
      // to date when OK is hit.
      if (In(ok.r, m.pos)) return result = true;
      if (In(cancel.r, m.pos)) return true;
      paint();
    } else if (m.kind == v::InputKind::KeyDown) {
      if (m.vk == v::VK_RETURN) return result = true;
      if (m.vk == v::VK_ESCAPE) return true;
    }
    return false;
  });
  CloseModalWindow(f);
  if (result) cc.rgbResult = current;
  return result;
}

// ---- Font dialog --------------------------------------------------------------

bool RunFontDialog(CHOOSEFONTA& cf) {
  v::LOGFONTA& lf = *cf.lpLogFont;
  ListBox faces;
  faces.r = RECT{10, 30, 250, 250};
  faces.items = FontFaces();
  ListBox sizes;
  sizes.r = RECT{260, 30, 330, 250};
  static const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  for (int s : kSizes) sizes.items.push_back(std::to_string(s));
  // The name may fill the array without a terminating null, so the length is bounded by the
  // array's size.
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  // Turns pixels at 96 per inch into points, rounded: a height of -12 gives (12 * 72 + 48) / 96 =
  // 9. The sign only tells cell height from character height, so it is dropped. Zero, which asks
  // for a default height, is taken as 9 points.
  int points = lf.lfHeight ? (std::abs(lf.lfHeight) * 72 + 48) / 96 : 9;
  for (size_t i = 0; i < faces.items.size(); ++i)
    if (faces.items[i] == face) faces.sel = static_cast<int>(i);
  // A size that is not listed, such as 13, leaves `sizes.sel` at -1. `points` then keeps the value
  // for the result.
  for (size_t i = 0; i < sizes.items.size(); ++i)
    if (kSizes[i] == points) sizes.sel = static_cast<int>(i);
  int cw = 440, ch = 330;
  SIZE outer = OuterFor(cw, ch, true);
  POINT at = CenterOver(cf.hwndOwner, outer.cx, outer.cy);
  Form* f = MakeWindow(J("フォント"), at.x, at.y, outer.cx, outer.cy, true);
  f->Show();
  TextFont font;
  font.pixelHeight = 12;
  int lh = LineHeight(font) + 2;
  if (faces.sel >= 0) faces.Show(faces.sel, lh);
  Button ok{RECT{cw - 100, 30, cw - 10, 54}, "OK", IDOK};
  Button cancel{RECT{cw - 100, 62, cw - 10, 86}, J("キャンセル"), IDCANCEL};
  auto paint = [&] {
    f->Cls();
    f->PrintAt(10, 10, J("フォント名:"));
    f->PrintAt(260, 10, J("サイズ:"));
    faces.Draw(f, lh);
    sizes.Draw(f, lh);
    DrawButton(f, ok, false);
    DrawButton(f, cancel, false);
    if (faces.sel >= 0) {
      TextFont sample;
      sample.face = faces.items[faces.sel];
      sample.pixelHeight = sizes.sel >= 0 ? kSizes[sizes.sel] * 96 / 72 : 16;
      f->LineBox(10, 260, cw - 10, ch - 10, 0x808080, true, 0xFFFFFF);
      f->SetFontName(sample.face);
      // The sample is capped at 48 pixels to fit its 60 pixel high box; the chosen size itself is
      // not affected.
      f->SetFontSize(std::min(sample.pixelHeight, 48));
      f->PrintAt(16, 266, "AaBbYyZz " + J("あア亜"));
      // Labels, lists and buttons are drawn with the form's current font, so it must be put back
      // or the next painting would use the sample's.
      f->SetFontName("MS UI Gothic");
      f->SetFontSize(12);
    }
  };
  paint();
  bool result = false;
  RunLoop({f}, [&](const v::InputMessage& m, Form* t) {
    if (m.kind == v::InputKind::ButtonDown && t && m.button == v::MK_LBUTTON) {
      int r;
      if ((r = faces.Hit(m.pos, lh)) >= 0) faces.sel = r;
      else if ((r = sizes.Hit(m.pos, lh)) >= 0) sizes.sel = r;
      else if (In(faces.r, m.pos)) faces.Scroll(m.pos.y < (faces.r.top + faces.r.bottom) / 2 ? -8 : 8, lh);
      else if (In(ok.r, m.pos)) return result = faces.sel >= 0;
      else if (In(cancel.r, m.pos)) return true;
      paint();
    } else if (m.kind == v::InputKind::KeyDown) {
      if (m.vk == v::VK_RETURN) return result = faces.sel >= 0;
      if (m.vk == v::VK_ESCAPE) return true;
      if ((m.vk == v::VK_DOWN || m.vk == v::VK_UP) && !faces.items.empty()) {
        // The arrows move through the faces only; a size is picked with the mouse.
        faces.sel = std::clamp(faces.sel + (m.vk == v::VK_DOWN ? 1 : -1), 0, static_cast<int>(faces.items.size()) - 1);
        faces.Show(faces.sel, lh);
        paint();
      }
    }
    return false;
  });
  CloseModalWindow(f);
  if (result) {
    const std::string& nf = faces.items[faces.sel];
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // Copies at most one byte less than the array holds, so the cleared last byte still ends the
    // name.
    std::memcpy(lf.lfFaceName, nf.data(), std::min<size_t>(nf.size(), sizeof lf.lfFaceName - 1));
    int pt = sizes.sel >= 0 ? kSizes[sizes.sel] : points;
    // Back from points to pixels, negative because LOGFONT gives character height that way: 9
    // points make -(9 * 96 + 36) / 72, cut to -12, which the dialog reads as 9 again when it next
    // opens.
    lf.lfHeight = -(pt * 96 + 36) / 72;
  }
  return result;
}

}  // namespace

// The runners above are local to this file and are reached only through what is registered here,
// so this must run before the first modal is to be interactive. Calling it again just stores the
// same functions.
void InstallInteractiveModals() {
  ModalRunners& r = Runners();
  r.messageBox = RunMessageBox;
  r.fileDialog = RunFileDialog;
  r.colorDialog = RunColorDialog;
  r.fontDialog = RunFontDialog;
  Menu::SetInteractiveTracker(RunMenu);
}

}  // namespace vforms
