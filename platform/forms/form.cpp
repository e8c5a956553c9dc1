/*
 * Implements windows and the controls inside them with one class, Form, whose objects are owned by
 * a registry that also maps window handles back to them. PumpMessages drains the waiting input and
 * gives each message to the Form behind its handle; the Handle methods change that object's state,
 * repaint it and queue named events for the program to run later. Controls build their look in the
 * window's persistent image and invalidate it, while the program's own drawing goes through Draw.
 * Unloading ends the window but not the object, so methods test Exists before they touch the
 * window.
 */
#include "platform/forms/form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/events.h"
#include "platform/forms/internal.h"
#include "platform/forms/modal.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"
#include "platform/forms/shell.h"

namespace vforms {

namespace v = vplat;

// `all` owns forms and controls alike; byHwnd, main, pressed and each form's controls_ are
// borrowed pointers into it. Unload takes entries out of byHwnd but leaves `all` alone, so a
// pointer to an unloaded form stays valid until ResetForms.
struct FormsRegistry {
  std::vector<std::unique_ptr<Form>> all;
  std::map<HWND, Form*> byHwnd;
  // The first form created under a name other than VFORMS_MODAL. Closing it through RequestClose
  // ends the program.
  Form* main = nullptr;
  bool pumpInstalled = false;
  bool ended = false;
  std::function<void()> onEnd;
  Form* pressed = nullptr;  // control that took the last button press
};

namespace {

FormsRegistry& R() {
  static FormsRegistry r;
  return r;
}

constexpr COLORREF kHighlight = 0x6A240A;  // selected text background
constexpr COLORREF kButtonFace = 0xF0F0F0;

const char* ClassOf(ControlKind k) {
  switch (k) {
    case ControlKind::Button: return "Button";
    case ControlKind::Edit: return "Edit";
    case ControlKind::Radio: return "RadioButton";
    case ControlKind::Check: return "CheckBox";
    case ControlKind::Group: return "GroupBox";
    case ControlKind::Label: return "Label";
    case ControlKind::Picture: return "Picture";
    case ControlKind::StatusBar: return "msctls_statusbar32";
  }
  return "Control";
}

// Rounds to the nearest whole pixel and gives at least 1: 11.5 becomes 12 and 0.3 becomes 1, so no
// font ends up with height 0.
int PixelsOf(double size) { return std::max(1, static_cast<int>(std::lround(size))); }

// Byte index of the character boundary before / after `i` in CP932 text.
int PrevChar(const std::string& s, int i) {
  // The second byte of a CP932 character can look like a first byte, so the text cannot be read
  // backwards from i. The scan starts at 0 and keeps the last character start below i: with a
  // two-byte character followed by "A", i = 3 gives 2 and i = 2 gives 0.
  int p = 0, last = 0;
  while (p < i && p < static_cast<int>(s.size())) {
    last = p;
    p += (v::IsLeadByte(s[p]) && p + 1 < static_cast<int>(s.size())) ? 2 : 1;
  }
  return last;
}
int NextChar(const std::string& s, int i) {
  if (i >= static_cast<int>(s.size())) return static_cast<int>(s.size());
  // A lead byte that is the last byte of the text counts as one byte, so the result does not run
  // past the end.
  return i + ((v::IsLeadByte(s[i]) && i + 1 < static_cast<int>(s.size())) ? 2 : 1);
}

}  // namespace

COLORREF QBColor(int i) {
  // A COLORREF has blue in its high byte and red in its low one, so entry 1, 0x800000, is dark
  // blue and entry 4, 0x000080, is dark red.
  static const COLORREF k[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (i < 0 || i > 15) detail::RaiseError(5);
  return k[i];
}

Form::~Form() = default;

Form* Form::Load(std::string_view name) { return Create(LoadFormDescription(name)); }
Form* Form::Load(const FormDescription& d) { return Create(d); }

Form* Form::FromHandle(HWND hwnd) {
  auto it = R().byHwnd.find(hwnd);
  return it == R().byHwnd.end() ? nullptr : it->second;
}

Form* Form::MainForm() { return R().main; }

// Both Load overloads end here. The first call also installs PumpMessages as the hook behind
// DoEvents and sets up the interactive modals, once for the life of the process.
Form* Form::Create(const FormDescription& d) {
  auto& r = R();
  if (!r.pumpInstalled) {
    SetPumpHook(PumpMessages);
    InstallInteractiveModals();
    r.pumpInstalled = true;
  }
  std::unique_ptr<Form> f(new Form);
  f->name_ = detail::Upper(d.name);
  f->descName_ = f->name_;
  f->style_ = d.Style();
  f->backColor_ = d.backColor;
  f->foreColor_ = d.foreColor;
  f->fillColor_ = d.fillColor;
  f->font_.face = d.font.face;
  f->fontSize_ = d.font.points;
  f->font_.pixelHeight = PixelsOf(d.font.points);
  f->autoRedraw_ = d.autoRedraw;
  // WS_VISIBLE is held back even when the description asks for it, so the window stays hidden
  // while its controls are made, until Show. style_ keeps the full value.
  f->hwnd_ = v::CreateWindowExA(d.exStyle, "Form", d.caption.c_str(), f->style_ & ~v::WS_VISIBLE, d.left, d.top,
                                d.width, d.height, 0);
  if (!f->hwnd_) detail::RaiseError(5);
  v::SetWindowBackground(f->hwnd_, f->backColor_);
  v::ClearPersistentImage(f->hwnd_);
  Form* raw = f.get();
  r.byHwnd[f->hwnd_] = raw;
  r.all.push_back(std::move(f));
  if (!r.main && d.name != "VFORMS_MODAL") r.main = raw;
  for (const auto& c : d.controls) raw->CreateControl(c);
  // The starting size is recorded so that SizeChanged queues RESIZE for later changes and not for
  // the creation itself.
  raw->lastW_ = raw->ScaleWidth();
  raw->lastH_ = raw->ScaleHeight();
  if (d.mousePointer) raw->SetMousePointer(d.mousePointer);
  return raw;
}

// Makes one child window and its Form. The font comes from this form, and so do the colours,
// except that edits start white and buttons in the button face, both with black text; values given
// in the description then override these. The position in controls_ matters afterwards: it is the
// tab order and the search order of FindControl.
void Form::CreateControl(const ControlDescription& c) {
  auto& r = R();
  std::unique_ptr<Form> k(new Form);
  k->name_ = detail::Upper(c.name);
  k->kind_ = c.kind;
  k->parentForm_ = this;
  // The tab stop is merged into the kept copy, where HandleKey looks for it when Tab is pressed;
  // the window gets its style from `st` below.
  k->style_ = c.style | (c.tabStop ? ws::kTabStop : 0);
  k->font_ = font_;
  k->fontSize_ = fontSize_;
  if (c.font) {
    k->font_.face = c.font->face;
    k->fontSize_ = c.font->points;
    k->font_.pixelHeight = PixelsOf(c.font->points);
  }
  switch (c.kind) {
    case ControlKind::Edit: k->backColor_ = 0xFFFFFF; k->foreColor_ = 0; break;
    case ControlKind::Button: k->backColor_ = kButtonFace; k->foreColor_ = 0; break;
    default: k->backColor_ = backColor_; k->foreColor_ = foreColor_; break;
  }
  if (c.backColor) k->backColor_ = *c.backColor;
  if (c.foreColor) k->foreColor_ = *c.foreColor;
  k->text_ = c.caption;
  k->value_ = c.value;
  k->maxLength_ = c.maxLength;
  DWORD st = v::WS_CHILD | (c.visible ? v::WS_VISIBLE : 0) | c.style;
  k->hwnd_ = v::CreateWindowExA(c.exStyle, ClassOf(c.kind), c.caption.c_str(), st, c.left, c.top, c.width, c.height,
                                hwnd_);
  if (!k->hwnd_) detail::RaiseError(5);
  if (!c.enabled) v::EnableWindow(k->hwnd_, FALSE);
  v::SetWindowBackground(k->hwnd_, k->backColor_);
  v::ClearPersistentImage(k->hwnd_);
  Form* raw = k.get();
  r.byHwnd[k->hwnd_] = raw;
  r.all.push_back(std::move(k));
  controls_.push_back(raw);
  raw->PaintControl();
}

Form* Form::AddEdit(const ControlDescription& c) {
  CreateControl(c);
  // CreateControl appends the new control, so the last entry is the one just made. Its kind is
  // whatever the description says.
  return controls_.back();
}

bool Form::Exists() const { return hwnd_ != 0 && v::IsWindow(hwnd_); }

void Form::Unload() {
  // A second call finds the handle already 0 and does nothing. Code that runs while a form is
  // being closed may therefore unload it too.
  if (!hwnd_) return;
  auto& r = R();
  // The controls lose their handles along with the form, so their Exists turns false and no later
  // message finds them by handle. They stay in controls_ and can still be found by name.
  for (Form* c : controls_) {
    r.byHwnd.erase(c->hwnd_);
    c->hwnd_ = 0;
  }
  r.byHwnd.erase(hwnd_);
  if (v::IsWindow(hwnd_)) v::DestroyWindow(hwnd_);
  hwnd_ = 0;
  // Otherwise the next button release would be handed to a control whose window is gone.
  if (r.pressed && (r.pressed == this || r.pressed->parentForm_ == this)) r.pressed = nullptr;
}

// Searches in creation order without regard to case, so of two controls with one name the earlier
// wins. Gives null when none matches, where Control raises an error instead.
Form* Form::FindControl(std::string_view name) {
  for (Form* c : controls_)
    if (detail::EqualNoCase(c->name_, name)) return c;
  return nullptr;
}

Form* Form::Control(std::string_view name) {
  Form* c = FindControl(name);
  if (!c) detail::RaiseError(5);
  return c;
}

// ---- Geometry ---------------------------------------------------------------

namespace {
RECT OuterInParent(HWND h) {
  RECT r{};
  v::GetWindowRect(h, &r);
  HWND p = v::GetParent(h);
  if (p) {
    // Maps the top left corner into the parent and shifts the other two edges by the same
    // distance, which keeps the size. With the parent's client area starting at 100,100 on the
    // screen, the rectangle 110,120 to 210,150 becomes 10,20 to 110,50. right and bottom go first
    // because they need the old left and top. A window without a parent keeps screen coordinates.
    POINT tl{r.left, r.top};
    v::ScreenToClient(p, &tl);
    r.right += tl.x - r.left;
    r.bottom += tl.y - r.top;
    r.left = tl.x;
    r.top = tl.y;
  }
  return r;
}
}  // namespace

int Form::Left() const { return Exists() ? OuterInParent(hwnd_).left : 0; }
int Form::Top() const { return Exists() ? OuterInParent(hwnd_).top : 0; }
int Form::Width() const {
  if (!Exists()) return 0;
  RECT r = OuterInParent(hwnd_);
  return r.right - r.left;
}
int Form::Height() const {
  if (!Exists()) return 0;
  RECT r = OuterInParent(hwnd_);
  return r.bottom - r.top;
}

void Form::Move(int l, int t) { Move(l, t, Width(), Height()); }

void Form::Move(int l, int t, int w, int h) {
  if (!Exists()) detail::RaiseError(5);
  v::MoveWindow(hwnd_, l, t, std::max(0, w), std::max(0, h), TRUE);
  SizeChanged();
}

void Form::SetSize(int w, int h) { Move(Left(), Top(), w, h); }

int Form::ScaleWidth() const {
  RECT r{};
  if (Exists()) v::GetClientRect(hwnd_, &r);
  return r.right - r.left;
}
int Form::ScaleHeight() const {
  RECT r{};
  if (Exists()) v::GetClientRect(hwnd_, &r);
  return r.bottom - r.top;
}

// Reached after moves the program makes and again from the pump for windows the desktop reports as
// resized. Comparing with the last size seen makes the second report of one change do nothing, so
// it queues a single RESIZE.
void Form::SizeChanged() {
  int w = ScaleWidth(), h = ScaleHeight();
  if (w == lastW_ && h == lastH_) return;
  lastW_ = w;
  lastH_ = h;
  if (IsControl()) {
    PaintControl();
    return;
  }
  // The status bars are placed before the event is queued, so the RESIZE procedure finds them in
  // their new position.
  for (Form* c : controls_)
    if (c->kind_ == ControlKind::StatusBar) c->LayoutStatusBar();
  QueueEvent(name_, kEvResize);
}

void Form::Show() {
  if (!Exists()) detail::RaiseError(5);
  v::ShowWindow(hwnd_, v::SW_SHOW);
  // Activation is for top-level windows; showing a control or a child window leaves the active
  // window as it is.
  if (!IsControl() && !(style_ & v::WS_CHILD)) v::SetActiveWindow(hwnd_);
}

void Form::Hide() {
  if (Exists()) v::ShowWindow(hwnd_, v::SW_HIDE);
}

// Asks the window for its current style, since style_ keeps the value from creation and does not
// follow Show and Hide.
bool Form::Visible() const { return Exists() && (v::GetWindowLongA(hwnd_, v::GWL_STYLE) & v::WS_VISIBLE); }

void Form::SetEnabled(bool on) {
  if (!Exists()) return;
  v::EnableWindow(hwnd_, on ? TRUE : FALSE);
  // The text turns grey or back with the enabled state, so the look has to be drawn again.
  if (IsControl()) PaintControl();
}

bool Form::Enabled() const { return Exists() && v::IsWindowEnabled(hwnd_); }

void Form::ZOrderTop() {
  if (Exists()) v::BringWindowToTop(hwnd_);
}

// ---- Texts ----------------------------------------------------------------

std::string Form::Caption() const {
  if (IsControl()) return text_;
  return Exists() ? v::GetWindowTextA(hwnd_) : std::string();
}

void Form::SetCaption(const std::string& s) {
  if (IsControl()) {
    SetText(s);
    return;
  }
  if (Exists()) v::SetWindowTextA(hwnd_, s);
}

std::string Form::Text() const { return IsControl() ? text_ : Caption(); }

// SetText does the work for controls and SetCaption for forms; each passes the other kind on, so a
// call crosses over at most once.
void Form::SetText(const std::string& s) {
  if (!IsControl()) {
    SetCaption(s);
    return;
  }
  text_ = s;
  if (kind_ == ControlKind::Edit && maxLength_ > 0 && static_cast<int>(text_.size()) > maxLength_) {
    // maxLength_ counts bytes, and 0 means no limit. The cut falls on a character boundary: with a
    // limit of 3 and two two-byte characters, the loop stops at 2 and one whole character stays.
    int cut = 0;
    while (NextChar(text_, cut) <= maxLength_ && cut < maxLength_) cut = NextChar(text_, cut);
    text_.resize(cut);
  }
  // The old byte positions may lie beyond the end of the new text, so caret, selection and scroll
  // all start again at 0.
  caret_ = 0;
  selStart_ = selLength_ = 0;
  selAnchor_ = 0;
  scroll_ = 0;
  if (Exists()) {
    v::SetWindowTextA(hwnd_, text_);
    PaintControl();
  }
}

// Takes byte positions and fits them to the text: in a text of 10 bytes, start 8 with length 5
// selects 2 bytes. The anchor goes to the start and the caret to the end, so a following Shift
// with an arrow key moves the right end of the selection.
void Form::SetSelection(int start, int length) {
  int n = static_cast<int>(text_.size());
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  selStart_ = start;
  selLength_ = length;
  selAnchor_ = start;
  caret_ = start + length;
  PaintControl();
}

void Form::SelectAll() { SetSelection(0, static_cast<int>(text_.size())); }

// substr throws when the start lies beyond the text, so whatever shortens text_ must also bring
// selStart_ back inside it. A length that runs over is simply cut.
std::string Form::SelText() const { return text_.substr(selStart_, selLength_); }

// Turning a radio on goes through ChooseRadio to switch the others off; turning it off leaves the
// group with none chosen. No click event comes from here: the key and mouse handlers queue it
// themselves, so a program setting a value does not trigger its own procedure.
void Form::SetValue(bool on) {
  if (kind_ != ControlKind::Radio) {
    value_ = on;
    if (kind_ == ControlKind::Check) PaintControl();
    return;
  }
  if (on) {
    ChooseRadio();
  } else {
    value_ = false;
    PaintControl();
  }
}

void Form::ChooseRadio() {
  value_ = true;
  // All radios of the parent form make up one group; a group box drawn around some of them does
  // not set them apart. Only radios that were on are repainted.
  if (parentForm_) {
    for (Form* o : parentForm_->controls_)
      if (o != this && o->kind_ == ControlKind::Radio && o->value_) {
        o->value_ = false;
        o->PaintControl();
      }
  }
  PaintControl();
}

// ---- Colours and fonts -------------------------------------------------------

void Form::SetBackColor(COLORREF c) {
  backColor_ = c & 0xFFFFFF;
  if (!Exists()) return;
  v::SetWindowBackground(hwnd_, backColor_);
  // A form or picture box holds drawing made on the old colour, so it is cleared, which also puts
  // the drawing position back to 0,0. Other controls just redraw their look.
  if (IsControl() && kind_ != ControlKind::Picture) PaintControl();
  else Cls();
}

void Form::SetForeColor(COLORREF c) {
  foreColor_ = c & 0xFFFFFF;
  if (IsControl() && kind_ != ControlKind::Picture) PaintControl();
}

void Form::SetFontName(const std::string& s) {
  font_.face = s;
  if (IsControl()) PaintControl();
}

void Form::SetFontSize(double size) {
  // Written as !(size > 0) so that a NaN is refused as well; size <= 0 would let it through.
  if (!(size > 0) || size > 2048) detail::RaiseError(5);
  fontSize_ = size;
  font_.pixelHeight = PixelsOf(size);
  if (IsControl()) PaintControl();
}

void Form::SetFontBold(bool on) {
  font_.weight = on ? 700 : 400;
  if (IsControl()) PaintControl();
}

void Form::SetFontItalic(bool on) {
  font_.italic = on;
  if (IsControl()) PaintControl();
}

// A change of the setting discards what was kept of the window's drawing and
// shows its background at once.
void Form::SetAutoRedraw(bool on) {
  const bool changed = on != autoRedraw_;
  autoRedraw_ = on;
  if (changed && Exists()) v::ClearPersistentImage(hwnd_);
}

// ---- Drawing -------------------------------------------------------------

Canvas Form::ImageCanvas() const {
  Canvas c;
  // The canvas returned here and below has no surface; PaintControl and PaintStatusPart test for
  // that and give up.
  if (!Exists()) return c;
  v::Surface* s = v::PersistentImage(hwnd_);
  if (!s) return c;
  c = Canvas::Whole(*s);
  return c;
}

Canvas Form::ScreenCanvas() const {
  Canvas c;
  if (!Exists()) return c;
  // Drawing in client coordinates is shifted to the window's place on the screen and clipped to
  // its visible region, so it does not spill over windows lying on top.
  c.surf = &v::Screen();
  RECT cr = v::ClientScreenRect(hwnd_);
  c.ox = cr.left;
  c.oy = cr.top;
  v::VisibleRegion(hwnd_, false, c.clip);
  return c;
}

// Runs op once when autoRedraw_ is on, and twice when it is off: first on the kept image, then on
// the screen. An op must therefore draw the same thing each time and leave the form's state alone,
// which is why Print, Line and the others move curX_ and curY_ after Draw returns. With
// autoRedraw_ on, the screen catches up when the invalidated rectangle is repainted.
template <class F>
void Form::Draw(F op) {
  if (!Exists()) detail::RaiseError(5);
  if (autoRedraw_) {
    Canvas c = ImageCanvas();
    op(c);
    if (c.Dirty()) {
      RECT d = c.DirtyClient();
      v::InvalidateRect(hwnd_, &d, FALSE);
    }
  } else {
    // Drawn on the visible part of the window, and kept in its persistent
    // picture as well, so that it comes back when the window is uncovered.
    Canvas kept = ImageCanvas();
    op(kept);
    Canvas c = ScreenCanvas();
    op(c);
    if (c.Dirty()) v::ScreenChanged(c.dirty);
  }
}

vplat::Surface* Form::Image() const { return Exists() ? v::PersistentImage(hwnd_) : nullptr; }

void Form::Cls() {
  // The position goes back to the origin even when there is no window.
  curX_ = curY_ = 0;
  if (!Exists()) return;
  v::SetWindowBackground(hwnd_, backColor_);
  v::ClearPersistentImage(hwnd_);
  // Clearing wiped the control's own look as well, so it is drawn again; a picture box has none
  // and stays blank.
  if (IsControl() && kind_ != ControlKind::Picture) PaintControl();
}

void Form::Print(const std::string& s, bool lineBreak) {
  int x = curX_, y = curY_;
  Draw([&](Canvas& c) { DrawTextC(c, x, y, s, font_, foreColor_); });
  // A line break returns to x = 0 and goes down one line height, even when the text began further
  // right. Without one, the next Print carries on at the end of this text.
  if (lineBreak) {
    curX_ = 0;
    curY_ += LineHeight(font_);
  } else {
    curX_ += MeasureText(font_, s).cx;
  }
}

void Form::PrintAt(int x, int y, const std::string& s) {
  curX_ = x;
  curY_ = y;
  Print(s, false);
}

void Form::SetCellPosition(int column, int row) {
  // The "." of the current font sets the cell size, and columns and rows count from 0: with a cell
  // of 8 by 16, column 3 and row 2 give 24,32. A later font change does not move the position.
  SIZE cell = MeasureText(font_, ".");
  curX_ = column * cell.cx;
  curY_ = row * cell.cy;
}

void Form::Line(int x1, int y1, int x2, int y2, COLORREF color) {
  Draw([&](Canvas& c) { DrawLineC(c, x1, y1, x2, y2, color & 0xFFFFFF, false, drawWidth_); });
  curX_ = x2;
  curY_ = y2;
}

void Form::LineBox(int x1, int y1, int x2, int y2, COLORREF color, bool fill, COLORREF fillColor) {
  Draw([&](Canvas& c) {
    if (fill) {
      // CLR_INVALID stands for the form's own fill colour. It is tested before the mask, because
      // masked it would be the same as white.
      COLORREF f = fillColor == CLR_INVALID ? fillColor_ : fillColor & 0xFFFFFF;
      // The corners may come in either order, and a RECT leaves out its right and bottom edges,
      // hence the + 1: corners 5,5 and 2,2 fill pixels 2 to 5 both ways. The outline is drawn
      // afterwards, so it stays on top.
      FillRectC(c, RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1}, f);
    }
    DrawBoxC(c, x1, y1, x2, y2, color & 0xFFFFFF);
  });
  curX_ = x2;
  curY_ = y2;
}

void Form::PSet(int x, int y, COLORREF color) {
  Draw([&](Canvas& c) { c.Plot(x, y, color & 0xFFFFFF); });
  curX_ = x;
  curY_ = y;
}

COLORREF Form::Point(int x, int y) const {
  if (!Exists() || x < 0 || y < 0 || x >= ScaleWidth() || y >= ScaleHeight()) return CLR_INVALID;
  // Reads where the drawing is current: from the kept image with autoRedraw_ on, otherwise from
  // the screen. A pixel that cannot be read gives CLR_INVALID, like one outside the client area.
  Canvas c = autoRedraw_ ? ImageCanvas() : ScreenCanvas();
  COLORREF col;
  return c.Read(x, y, col) ? col : CLR_INVALID;
}

int Form::TextWidth(const std::string& s) const { return MeasureText(font_, s).cx; }
int Form::TextHeight(const std::string&) const { return LineHeight(font_); }

void Form::PaintPicture(const Picture& p, int x, int y) { PaintPicture(p, x, y, p.Width(), p.Height(), 0, 0); }

void Form::PaintPicture(const Picture& p, int x, int y, int w, int h, int sx, int sy) {
  if (p.Empty()) detail::RaiseError(5);
  int pw = 0, ph = 0;
  // A 32-bit picture is copied from its own pixels; only another kind is
  // converted first.
  const std::uint32_t* src = vplat::BitmapPixels(p.Handle(), &pw, &ph);
  // Declared at this level because src may point into it until Draw has finished.
  std::vector<std::uint32_t> px;
  if (!src) {
    pw = p.Width();
    ph = p.Height();
    px = p.Pixels();
    if (px.empty()) return;
    src = px.data();
  }
  // Only the part of the block that lies inside the picture is copied.
  int j0 = std::max(0, -sy), j1 = std::min(h, ph - sy);
  // i and j are offsets within the requested block. For a picture 10 wide and w = 8, sx = 5 gives
  // columns 0 to 4; sx = -2 gives columns 2 to 7, so the picture starts two pixels further right
  // in the target.
  int i0 = std::max(0, -sx), i1 = std::min(w, pw - sx);
  if (j0 >= j1 || i0 >= i1) return;
  Draw([&](Canvas& c) {
    CopyPixelsC(c, x + i0, y + j0, src + static_cast<size_t>(sy + j0) * pw + (sx + i0), pw, i1 - i0, j1 - j0);
  });
}

void Form::PaintBgrRows(const std::uint8_t* rows, std::size_t stride, int w, int h, int x, int y) {
  if (rows == nullptr || w <= 0 || h <= 0) return;
  Draw([&](Canvas& c) { CopyBgrRowsC(c, x, y, rows, stride, w, h); });
}

void Form::SetSizeAndPaintBgrRows(int width, int height, const std::uint8_t* rows, std::size_t stride, int w, int h,
                                  int x, int y) {
  if (!Exists()) detail::RaiseError(5);
  // A control paints itself whole once sized, before the rows come over it.
  if (rows == nullptr || w <= 0 || h <= 0 || IsControl()) {
    SetSize(width, height);
    return PaintBgrRows(rows, stride, w, h, x, y);
  }
  v::Surface::Cover cover;
  cover.rect = RECT{x, y, x + w, y + h};
  // Supplies the pixels of row sy from column x0 up to, but not including, x1. Rows lie stride
  // bytes apart and pixels take 3 bytes: with x = 10 and x0 = 12, reading starts 6 bytes into the
  // row. The lambda refers to the caller's buffer, which must last until the move returns.
  cover.append = [&](std::vector<std::uint32_t>& px, int sy, int x0, int x1) {
    AppendBgrPixels(px, rows + static_cast<std::size_t>(sy - y) * stride + 3 * static_cast<std::size_t>(x0 - x), x1 - x0);
  };
  // The move repaints the window from the picture it made, rows included.
  const bool covered = v::MoveWindowCovering(hwnd_, Left(), Top(), std::max(0, width), std::max(0, height), cover);
  SizeChanged();
  // When the move did not take the rows in, they are painted in a second step, after the new size
  // has been recorded.
  if (!covered) PaintBgrRows(rows, stride, w, h, x, y);
}

void Form::Refresh() {
  if (Exists()) v::InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---- Mouse and focus --------------------------------------------------------

void Form::SetMousePointer(int shape) {
  mousePointer_ = shape;
  if (!Exists()) return;
  UINT cur = 0;
  switch (shape) {
    case kPointerWait: cur = v::IDC_WAIT; break;
    case kPointerSizeAll: cur = v::IDC_SIZEALL; break;
    case kPointerSizeNWSE: cur = v::IDC_SIZENWSE; break;
    case kPointerSizeNESW: cur = v::IDC_SIZENESW; break;
    case kPointerSizeWE: cur = v::IDC_SIZEWE; break;
    case kPointerSizeNS: cur = v::IDC_SIZENS; break;
    case 1: cur = v::IDC_ARROW; break;
    default: cur = 0; break;
  }
  v::SetWindowCursor(hwnd_, cur ? v::LoadCursorA(0, cur) : 0);
  if (shape == kPointerWait) {
    // The wait pointer also takes the mouse capture. This method gives it back on the change to
    // kPointerArrow, and only if this window still holds it, so a capture that has since gone to
    // another window is left alone.
    v::SetCapture(hwnd_);
    // Work follows that does not pump: what it starts from (a band just
    // erased, say) is shown now, not once the work is over.
    v::PresentChangesNow();
  } else if (shape == kPointerArrow && v::GetCapture() == hwnd_) {
    v::ReleaseCapture();
  }
}

POINT Form::LastMousePos() const { return Exists() ? v::WindowMouse(hwnd_).pos : POINT{}; }
bool Form::LeftButtonDown() const { return Exists() && (v::WindowMouse(hwnd_).buttons & v::MK_LBUTTON); }
bool Form::RightButtonDown() const { return Exists() && (v::WindowMouse(hwnd_).buttons & v::MK_RBUTTON); }
void Form::TakeHeldMoves(std::vector<POINT>& out) const {
  out.clear();
  if (Exists()) v::TakeHeldMoves(hwnd_, out);
}

void Form::SetFocus() {
  if (!Exists()) detail::RaiseError(5);
  // The previous holder is noted before the change so that it can be redrawn without caret or
  // focus marks. Both repaints must follow the change, because PaintControl asks HasFocus.
  HWND old = v::GetFocus();
  v::SetFocus(hwnd_);
  if (Form* o = FromHandle(old); o && o != this && o->IsControl()) o->PaintControl();
  if (IsControl()) PaintControl();
}

bool Form::HasFocus() const { return Exists() && v::GetFocus() == hwnd_; }

Form* FocusObject() { return Form::FromHandle(v::GetFocus()); }

// ---- Close requests ---------------------------------------------------------

bool Form::CloseDisabled() const { return Exists() && CloseBoxDisabled(hwnd_); }

bool Form::RequestClose() {
  if (!Exists() || IsControl()) return false;
  // The QUERYCLOSE procedure runs first, while the form is still whole, and a cancel leaves
  // everything as it was. It may unload the form itself; the Unload below then does nothing.
  if (!RunQueryClose(name_)) return false;
  bool isMain = this == R().main;
  Unload();
  if (isMain) {
    // Set before the handler runs, so ProgramEnded is already true inside it. Without a handler
    // the process exits here and the caller gets no result.
    R().ended = true;
    if (R().onEnd) R().onEnd();
    else std::exit(0);
  }
  return true;
}

namespace {
std::optional<bool>& HaltWaitSetting() {
  static std::optional<bool> w;
  return w;
}
}  // namespace

void SetHaltWaits(bool wait) { HaltWaitSetting() = wait; }
// Until SetHaltWaits has been called the setting is empty, and the answer is the opposite of
// Unattended().
bool HaltWaits() { return HaltWaitSetting() ? *HaltWaitSetting() : !Unattended(); }

void Halt(Form* form, const std::string& programName, int line) {
  if (!form || !form->Exists()) return;
  form->Print("");
  form->Print(v::Utf8ToCp932("中断しました"), false);
  form->Print(" " + programName + "[" + std::to_string(line) + v::Utf8ToCp932("行]"), false);
  form->Print(" ");
  form->Print(v::Utf8ToCp932("任意のキーを押してください"), false);
  if (HaltWaits()) {
    // PumpMessages raises this count for a key sent to the form or to one of its controls, so any
    // difference from the starting value ends the wait. DoEvents may also unload the form or bring
    // a quit request, which is why the loop tests both on each pass.
    std::uint64_t keys = form->KeysTyped();
    while (form->Exists() && form->KeysTyped() == keys && !v::QuitRequested()) {
      DoEvents();
      v::Sleep(10);
    }
  }
  if (form->Exists()) form->Print("");
}

void SetProgramEndHandler(std::function<void()> onEnd) { R().onEnd = std::move(onEnd); }
bool ProgramEnded() { return R().ended || v::QuitRequested(); }

void ResetForms() {
  auto& r = R();
  // Unload goes through controls_, whose objects `all` owns too, so every form must be unloaded
  // before `all` is cleared. The end handler and the installed pump stay in place.
  for (auto& f : r.all)
    if (!f->IsControl()) f->Unload();
  r.all.clear();
  r.byHwnd.clear();
  r.main = nullptr;
  r.ended = false;
  r.pressed = nullptr;
}

// ---- Status bars ------------------------------------------------------------

Form* Form::AddStatusBar(Form* parent, DWORD style, const std::string& text) {
  if (!parent || !parent->Exists()) return nullptr;
  auto& r = R();
  std::unique_ptr<Form> k(new Form);
  k->name_ = "STATUSBAR";
  k->kind_ = ControlKind::StatusBar;
  k->parentForm_ = parent;
  k->style_ = style;
  k->font_.face = "MS UI Gothic";
  k->font_.pixelHeight = 12;
  k->fontSize_ = 12;
  k->backColor_ = kButtonFace;
  k->foreColor_ = 0;
  // A negative edge means the right end of the bar, so a new bar is one part over the full width.
  k->sbEdges_ = {-1};
  k->sbTexts_ = {text};
  int h = LineHeight(k->font_) + 10;
  // The low 16 bits of a window style belong to the control class; they are kept in style_ and
  // left out of the window's own style. The bar starts flush with the bottom of the parent's
  // client area.
  k->hwnd_ = v::CreateWindowExA(0, "msctls_statusbar32", text.c_str(), (style | v::WS_CHILD) & ~0xFFFFu, 0,
                                parent->ScaleHeight() - h, parent->ScaleWidth(), h, parent->hWnd());
  if (!k->hwnd_) return nullptr;
  v::SetWindowBackground(k->hwnd_, k->backColor_);
  Form* raw = k.get();
  r.byHwnd[k->hwnd_] = raw;
  r.all.push_back(std::move(k));
  parent->controls_.push_back(raw);
  raw->lastW_ = raw->ScaleWidth();
  raw->lastH_ = raw->ScaleHeight();
  raw->PaintControl();
  return raw;
}

void Form::SetStatusParts(const std::vector<int>& edges) {
  // Each entry is the right edge of a part in pixels. Parts that remain keep their texts, new ones
  // start empty and surplus texts are dropped. The two vectors must stay the same length, because
  // spans are checked against the edges and then used to index the texts.
  sbEdges_ = edges;
  sbTexts_.resize(edges.size());
  PaintControl();
}

// The simple text and the part texts are stored side by side. A text for the mode not showing is
// kept without painting and appears once SetStatusSimple switches over. False means that the part
// number is out of range.
bool Form::SetStatusText(int part, const std::string& s) {
  if (part == kStatusSimplePart) {
    if (sbSimpleText_ == s) return true;
    sbSimpleText_ = s;
    if (sbSimple_) PaintControl();
    return true;
  }
  if (part < 0 || part >= static_cast<int>(sbTexts_.size())) return false;
  if (sbTexts_[part] == s) return true;  // what the bar shows is already this
  sbTexts_[part] = s;
  if (!sbSimple_) PaintStatusPart(static_cast<std::size_t>(part));
  return true;
}

void Form::SetStatusSimple(bool simple) {
  if (sbSimple_ == simple) return;
  sbSimple_ = simple;
  PaintControl();
}

bool Form::StatusPartSpan(std::size_t i, int w, int& x0, int& x1) const {
  x0 = 0;
  // Walks the edges up to part i, each part starting where the one before ended. With edges 100,
  // 250 and -1 on a bar 400 wide, part 1 is 100 to 250 and part 2 is 250 to 400. The false result
  // past the last part, or after a part that reaches the right end, is what stops the loop in
  // PaintControl.
  for (std::size_t k = 0; k <= i && k < sbEdges_.size(); ++k) {
    if (k > 0 && sbEdges_[k - 1] < 0) return false;  // the part before reaches the right edge
    if (k > 0) x0 = x1;
    x1 = sbEdges_[k] < 0 ? w : std::min(sbEdges_[k], w);
  }
  return i < sbEdges_.size();
}

void Form::DrawStatusPart(Canvas& c, const std::string& text, int x0, int x1, COLORREF fg) {
  const int h = c.surf->height;
  if (x1 <= x0 + 2) return;
  DrawEdgeC(c, RECT{x0, 2, x1 - 2, h}, false);
  // A text longer than its part is cut at the part's edge, never written
  // over the next part.
  Canvas part = c.Part(RECT{x0 + 2, 3, x1 - 4, h - 1});
  // Centres the line below the 2-pixel top margin: a height of 22 and a line height of 12 give y =
  // 2 + (20 - 12) / 2 = 6.
  DrawTextC(part, x0 + 4, 2 + (h - 2 - LineHeight(font_)) / 2, text, font_, fg);
  c.TakeDirty(part);
}

// Each part owns its columns [x0, x1), edge and text included, so one part
// drawn on its own gives the pixels of the whole bar drawn again (parts whose
// edges go back to the left overlap: then the whole bar is drawn).
void Form::PaintStatusPart(std::size_t i) {
  if (kind_ != ControlKind::StatusBar || !Exists()) return;
  // The test stops at the first negative edge, since no part after it is shown.
  for (std::size_t k = 1; k < sbEdges_.size() && sbEdges_[k - 1] >= 0; ++k)
    if (sbEdges_[k] >= 0 && sbEdges_[k] < sbEdges_[k - 1]) return PaintControl();
  Canvas c = ImageCanvas();
  if (!c.surf) return;
  int x0 = 0, x1 = 0;
  if (!StatusPartSpan(i, c.surf->width, x0, x1) || x1 <= x0) return;
  FillRectC(c, RECT{x0, 0, x1, c.surf->height}, backColor_);
  DrawStatusPart(c, sbTexts_[i], x0, x1, v::IsWindowEnabled(hwnd_) ? foreColor_ : 0x808080);
  RECT changed{x0, 0, x1, c.surf->height};
  v::InvalidateRect(hwnd_, &changed, FALSE);
}

std::string Form::StatusText(int part) const {
  if (part == kStatusSimplePart) return sbSimpleText_;
  if (part < 0 || part >= static_cast<int>(sbTexts_.size())) return {};
  return sbTexts_[part];
}

void Form::LayoutStatusBar() {
  if (!Exists() || !parentForm_) return;
  // The bar keeps its present height and only follows the parent's width and bottom edge; the line
  // height serves when it has no height yet.
  int h = Height() > 0 ? Height() : LineHeight(font_) + 8;
  int pw = parentForm_->ScaleWidth(), ph = parentForm_->ScaleHeight();
  v::MoveWindow(hwnd_, 0, ph - h, pw, h, TRUE);
  // Recorded here because the bar was moved without going through Move; a later SizeChanged then
  // finds nothing new.
  lastW_ = ScaleWidth();
  lastH_ = ScaleHeight();
  PaintControl();
}

// ---- Control looks ----------------------------------------------------------

void Form::PaintControl() {
  // Builds the whole look again from the current fields, so callers change state first and call
  // this last. The result reaches the screen through the invalidation at the end. Without a window
  // the call does nothing, which lets setters use it freely after Unload.
  if (!IsControl() || !Exists()) return;
  if (kind_ == ControlKind::Picture) return;  // a picture box shows what was drawn on it
  Canvas c = ImageCanvas();
  if (!c.surf) return;
  int w = c.surf->width, h = c.surf->height;
  bool enabled = v::IsWindowEnabled(hwnd_);
  COLORREF fg = enabled ? foreColor_ : 0x808080;
  FillRectC(c, RECT{0, 0, w, h}, backColor_);
  int lh = LineHeight(font_);
  switch (kind_) {
    case ControlKind::Button: {
      DrawEdgeC(c, RECT{0, 0, w, h}, !pressed_);
      int tw = MeasureText(font_, text_).cx;
      // While the button is held, the label moves one pixel right and down along with the changed
      // edge.
      int off = pressed_ ? 1 : 0;
      DrawTextC(c, (w - tw) / 2 + off, (h - lh) / 2 + off, text_, font_, fg);
      if (HasFocus()) {
        // Every second pixel is plotted, which gives a dotted frame three pixels inside the edge.
        for (int x = 3; x < w - 3; x += 2) {
          c.Plot(x, 3, 0);
          c.Plot(x, h - 4, 0);
        }
        for (int y = 3; y < h - 3; y += 2) {
          c.Plot(3, y, 0);
          c.Plot(w - 4, y, 0);
        }
      }
      break;
    }
    case ControlKind::Radio: {
      int d = std::min(12, h);
      int cy = h / 2;
      for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
          // r is the distance from the circle's centre. With d = 12, pixels up to 4.5 are white
          // and those up to 6 form the ring, darker towards the top left where dx + dy is
          // negative. A chosen radio gets a dot up to 2.5, plotted after the white so that it
          // covers it.
          double dx = x - (d - 1) / 2.0, dy = y - (d - 1) / 2.0, r = std::sqrt(dx * dx + dy * dy);
          int py = cy - d / 2 + y;
          if (r <= d / 2.0 - 1.5) c.Plot(x, py, 0xFFFFFF);
          else if (r <= d / 2.0) c.Plot(x, py, dx + dy < 0 ? 0x808080 : 0xE0E0E0);
          if (value_ && r <= d / 2.0 - 3.5) c.Plot(x, py, fg);
        }
      DrawTextC(c, d + 4, (h - lh) / 2, text_, font_, fg);
      break;
    }
    case ControlKind::Check: {
      // A 13 x 13 box, sunken, white inside, with a tick when checked.
      const int d = std::min(13, h);
      const int top = (h - d) / 2;
      // Grey covers the whole box first; the white laid one pixel in leaves it showing only at the
      // top and left, and the two light lines then take the bottom and right.
      FillRectC(c, RECT{0, top, d, top + d}, 0x808080);
      FillRectC(c, RECT{1, top + 1, d, top + d}, 0xFFFFFF);
      FillRectC(c, RECT{1, top + d - 1, d, top + d}, 0xE0E0E0);
      FillRectC(c, RECT{d - 1, top + 1, d, top + d}, 0xE0E0E0);
      if (value_) {
        // Positions inside the box: down from 3,6 to 5,8 and up to 9,4. Each is plotted together
        // with the pixel below it, so the stroke is two pixels high.
        const POINT tick[] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
        for (const POINT& p : tick)
          for (int k = 0; k < 2; ++k) c.Plot(p.x, top + p.y + k, fg);
      }
      DrawTextC(c, d + 4, (h - lh) / 2, text_, font_, fg);
      break;
    }
    case ControlKind::Group: {
      // The frame starts half a line down, so that it runs through the middle of the caption. A
      // grey and a white box one pixel apart look like a groove, and the fill behind the caption
      // opens a gap in it.
      int top = lh / 2;
      DrawBoxC(c, 0, top, w - 2, h - 2, 0x808080);
      DrawBoxC(c, 1, top + 1, w - 1, h - 1, 0xFFFFFF);
      if (!text_.empty()) {
        int tw = MeasureText(font_, text_).cx;
        FillRectC(c, RECT{8, 0, 8 + tw, lh}, backColor_);
        DrawTextC(c, 8, 0, text_, font_, fg);
      }
      break;
    }
    case ControlKind::Label:
      DrawTextC(c, 0, 0, text_, font_, fg);
      break;
    case ControlKind::Edit: {
      const int pad = 2;
      int avail = w - 2 * pad;
      int caretX = MeasureText(font_, text_.substr(0, caret_)).cx;
      if (style_ & ws::kEsAutoHScroll) {
        // Scrolls just far enough to keep the caret in view. With avail = 96 and the caret at 120,
        // scroll_ becomes 25 and the caret shows in column 95, the last one; moved back to 10, it
        // sets scroll_ to 10 and shows at the left edge.
        if (caretX - scroll_ > avail - 1) scroll_ = caretX - avail + 1;
        if (caretX - scroll_ < 0) scroll_ = caretX;
      } else {
        scroll_ = 0;
      }
      // A line taller than the box keeps its baseline just above the bottom
      // edge, so that the letters show and only what hangs below is cut.
      int ty = (h - lh) / 2;
      if (ty < 0) ty = std::min(0, h - 2 - TextAscent(font_));
      // A selection is hidden while the edit lacks the focus, unless its style asks for it to stay
      // visible; the selected range itself is kept.
      bool showSel = selLength_ > 0 && (HasFocus() || (style_ & ws::kEsNoHideSel));
      if (showSel) {
        int sx = MeasureText(font_, text_.substr(0, selStart_)).cx;
        int ex = MeasureText(font_, text_.substr(0, selStart_ + selLength_)).cx;
        FillRectC(c, RECT{pad + sx - scroll_, ty, pad + ex - scroll_, ty + lh}, kHighlight);
        DrawTextC(c, pad - scroll_, ty, text_.substr(0, selStart_), font_, fg);
        DrawTextC(c, pad + sx - scroll_, ty, SelText(), font_, 0xFFFFFF);
        DrawTextC(c, pad + ex - scroll_, ty, text_.substr(selStart_ + selLength_), font_, fg);
      } else {
        DrawTextC(c, pad - scroll_, ty, text_, font_, fg);
      }
      if (HasFocus()) FillRectC(c, RECT{pad + caretX - scroll_, ty, pad + caretX - scroll_ + 1, ty + lh}, 0);
      break;
    }
    case ControlKind::StatusBar: {
      int x0 = 0, x1 = 0;
      if (sbSimple_) DrawStatusPart(c, sbSimpleText_, 0, w, fg);
      else
        for (size_t i = 0; StatusPartSpan(i, w, x0, x1); ++i) DrawStatusPart(c, sbTexts_[i], x0, x1, fg);
      break;
    }
    case ControlKind::Picture: break;
  }
  v::InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---- Control behaviour ------------------------------------------------------

void Form::DeleteSelection() {
  // Changes the text and positions only. The key and text handlers update the window's text and
  // repaint once, after all edits are done.
  if (selLength_ <= 0) return;
  text_.erase(selStart_, selLength_);
  caret_ = selStart_;
  selLength_ = 0;
  selAnchor_ = caret_;
}

void Form::InsertText(const std::string& s) {
  std::string ins;
  // Only whole characters; control characters are not text.
  for (size_t i = 0; i < s.size();) {
    // Two-byte characters are taken or dropped whole. In a number field only single-byte digits
    // pass, so "12a3" becomes "123".
    size_t n = (v::IsLeadByte(s[i]) && i + 1 < s.size()) ? 2 : 1;
    unsigned char ch = static_cast<unsigned char>(s[i]);
    bool ok = n == 2 || ch >= 0x20;
    if (ok && (style_ & ws::kEsNumber) && !(n == 1 && ch >= '0' && ch <= '9')) ok = false;
    if (ok) ins += s.substr(i, n);
    i += n;
  }
  // When nothing usable is left, the selection is not deleted either.
  if (ins.empty()) return;
  // Saved before the selection goes, so that text, caret and selected range can be put back if the
  // result proves too wide below.
  std::string before = text_;
  int c0 = caret_, s0 = selStart_, l0 = selLength_;
  DeleteSelection();
  if (maxLength_ > 0 && static_cast<int>(text_.size() + ins.size()) > maxLength_) {
    // The inner minimum keeps the unsigned subtraction from wrapping when the text is already
    // longer than the limit: with a limit of 5 and 7 bytes present, room is 0. The loop then takes
    // whole characters as long as they fit.
    size_t room = maxLength_ - std::min<size_t>(maxLength_, text_.size());
    size_t cut = 0;
    while (cut < ins.size()) {
      size_t n = (v::IsLeadByte(ins[cut]) && cut + 1 < ins.size()) ? 2 : 1;
      if (cut + n > room) break;
      cut += n;
    }
    ins.resize(cut);
  }
  text_.insert(caret_, ins);
  caret_ += static_cast<int>(ins.size());
  // The 4 is the padding of 2 pixels on each side that PaintControl leaves around the text.
  if (!(style_ & ws::kEsAutoHScroll) && MeasureText(font_, text_).cx > ScaleWidth() - 4) {
    // Without horizontal scrolling a box takes no more than it can show.
    text_ = before;
    caret_ = c0;
    selStart_ = s0;
    selLength_ = l0;
    return;
  }
  selStart_ = caret_;
  selLength_ = 0;
  selAnchor_ = caret_;
}

void Form::HandleText(const std::string& s) {
  if (kind_ != ControlKind::Edit || !Enabled()) return;
  if (style_ & ws::kEsReadOnly) return;
  InsertText(s);
  v::SetWindowTextA(hwnd_, text_);
  PaintControl();
}

void Form::HandleKey(int vk) {
  if (!Exists()) return;
  if (vk == v::VK_TAB && parentForm_) {
    // Next (or with Shift previous) visible, enabled control with a tab stop.
    const auto& cs = parentForm_->controls_;
    int n = static_cast<int>(cs.size());
    int me = static_cast<int>(std::find(cs.begin(), cs.end(), this) - cs.begin());
    int step = v::KeyDown(v::VK_SHIFT) ? -1 : 1;
    for (int k = 1; k <= n; ++k) {
      // C++ keeps the sign of a remainder, so n is added before the second one: with n = 4 and me
      // = 1, going back 3 steps gives -2 and then index 2. The last step, k = n, comes back to
      // this control.
      Form* o = cs[((me + step * k) % n + n) % n];
      bool stop = o->kind_ == ControlKind::Edit || o->kind_ == ControlKind::Button || o->kind_ == ControlKind::Radio ||
                  o->kind_ == ControlKind::Check;
      if (stop && o->Visible() && o->Enabled() && (o->style_ & ws::kTabStop)) {
        o->SetFocus();
        return;
      }
    }
    return;
  }
  if (kind_ == ControlKind::Check) {
    // A check box answers to Space alone, while buttons and radios below also take Enter.
    if (vk == v::VK_SPACE) {
      SetValue(!value_);
      QueueEvent(name_, kEvClick);
    }
    return;
  }
  if (kind_ == ControlKind::Button || kind_ == ControlKind::Radio) {
    if (vk == v::VK_SPACE || vk == v::VK_RETURN) {
      if (kind_ == ControlKind::Radio) ChooseRadio();
      QueueEvent(name_, kEvClick);
    }
    return;
  }
  if (kind_ != ControlKind::Edit) return;
  bool shift = v::KeyDown(v::VK_SHIFT), ctrl = v::KeyDown(v::VK_CONTROL);
  // The length on entry. The moves below may clamp to it because the branches that change the text
  // do not call moveTo.
  int n = static_cast<int>(text_.size());
  auto moveTo = [&](int pos) {
    caret_ = std::clamp(pos, 0, n);
    // With Shift the anchor stays and the selection spans from it to the caret in either
    // direction: anchor 5 and caret 2 give start 2, length 3. Without Shift the anchor follows the
    // caret and the selection is empty.
    if (shift) {
      selStart_ = std::min(selAnchor_, caret_);
      selLength_ = std::abs(caret_ - selAnchor_);
    } else {
      selAnchor_ = caret_;
      selStart_ = caret_;
      selLength_ = 0;
    }
  };
  bool readOnly = style_ & ws::kEsReadOnly;
  switch (vk) {
    case v::VK_RETURN:
      QueueEvent(name_, kEvEnter);
      return;
    case v::VK_LEFT:
      // An existing selection is closed at its left end without stepping one character further;
      // Right does the same at the other end.
      if (!shift && selLength_ > 0) moveTo(selStart_);
      else moveTo(PrevChar(text_, caret_));
      break;
    case v::VK_RIGHT:
      if (!shift && selLength_ > 0) moveTo(selStart_ + selLength_);
      else moveTo(NextChar(text_, caret_));
      break;
    case v::VK_HOME: moveTo(0); break;
    case v::VK_END: moveTo(n); break;
    case v::VK_BACK:
      if (readOnly) break;
      if (selLength_ > 0) DeleteSelection();
      else if (caret_ > 0) {
        int p = PrevChar(text_, caret_);
        text_.erase(p, caret_ - p);
        caret_ = selStart_ = selAnchor_ = p;
      }
      break;
    case v::VK_DELETE:
      if (readOnly) break;
      if (selLength_ > 0) DeleteSelection();
      else if (caret_ < n) text_.erase(caret_, NextChar(text_, caret_) - caret_);
      break;
    default:
      if (ctrl && vk == 'A') {
        selAnchor_ = 0;
        caret_ = n;
        selStart_ = 0;
        selLength_ = n;
      } else if (ctrl && (vk == 'C' || vk == 'X') && selLength_ > 0) {
        PutClipboardText(SelText());
        // Cutting from a read-only edit still copies the text but leaves it in place.
        if (vk == 'X' && !readOnly) DeleteSelection();
      } else if (ctrl && vk == 'V' && !readOnly) {
        InsertText(ClipboardText());
      } else {
        // Keys without a meaning here leave before the window text is set and the control
        // repainted.
        return;
      }
  }
  v::SetWindowTextA(hwnd_, text_);
  PaintControl();
}

namespace {
// Byte index in an edit's text nearest to client x.
int CaretAt(const std::string& text, const TextFont& f, int x) {
  int pos = 0, best = 0, bestD = 1 << 30;
  for (;;) {
    // Tries the character boundaries from the left and stops at the first one beyond x, since
    // later ones only lie further away. With boundaries at 0, 8 and 16, x = 5 picks the one at 8,
    // at distance 3 against 5. On a tie the left one stays.
    int cx = MeasureText(f, text.substr(0, pos)).cx;
    int d = std::abs(cx - x);
    if (d < bestD) {
      bestD = d;
      best = pos;
    }
    if (pos >= static_cast<int>(text.size()) || cx > x) break;
    pos = NextChar(text, pos);
  }
  return best;
}
}  // namespace

void Form::HandleMouseDown(POINT p, int button) {
  if (!IsControl() || !Enabled() || button != v::MK_LBUTTON) return;
  // Moves and the release are judged against this control, wherever the pointer goes meanwhile.
  R().pressed = this;
  switch (kind_) {
    case ControlKind::Button:
      // Set before SetFocus, whose repaint then already shows the button pushed in.
      pressed_ = true;
      SetFocus();
      break;
    case ControlKind::Radio:
    case ControlKind::Check:
      SetFocus();
      break;
    case ControlKind::Edit: {
      SetFocus();
      // Turns the client position into one within the text by taking off the 2-pixel padding and
      // adding what is scrolled away: x = 12 with scroll_ = 25 gives 35.
      caret_ = CaretAt(text_, font_, p.x - 2 + scroll_);
      if (v::KeyDown(v::VK_SHIFT)) {
        selStart_ = std::min(selAnchor_, caret_);
        selLength_ = std::abs(caret_ - selAnchor_);
      } else {
        selAnchor_ = selStart_ = caret_;
        selLength_ = 0;
      }
      PaintControl();
      break;
    }
    default: break;
  }
}

void Form::HandleMouseMove(POINT p, int buttons) {
  if (R().pressed != this || !(buttons & v::MK_LBUTTON)) return;
  if (kind_ == ControlKind::Edit) {
    caret_ = CaretAt(text_, font_, p.x - 2 + scroll_);
    selStart_ = std::min(selAnchor_, caret_);
    selLength_ = std::abs(caret_ - selAnchor_);
    PaintControl();
  } else if (kind_ == ControlKind::Button) {
    bool inside = p.x >= 0 && p.y >= 0 && p.x < ScaleWidth() && p.y < ScaleHeight();
    // Repaints only when the pointer crosses the edge: the button comes up outside and goes down
    // again when the pointer returns with the mouse button still held.
    if (inside != pressed_) {
      pressed_ = inside;
      PaintControl();
    }
  }
}

void Form::HandleMouseUp(POINT p, int button) {
  if (button != v::MK_LBUTTON || R().pressed != this) return;
  R().pressed = nullptr;
  // A release outside the control cancels the click, so no value changes and no event is queued.
  bool inside = p.x >= 0 && p.y >= 0 && p.x < ScaleWidth() && p.y < ScaleHeight();
  if (kind_ == ControlKind::Button) {
    pressed_ = false;
    PaintControl();
    if (inside) QueueEvent(name_, kEvClick);
  } else if (kind_ == ControlKind::Radio && inside) {
    ChooseRadio();
    QueueEvent(name_, kEvClick);
  } else if (kind_ == ControlKind::Check && inside) {
    SetValue(!value_);
    QueueEvent(name_, kEvClick);
  }
}

// ---- The pump ---------------------------------------------------------------

namespace {

// Whether a client position lies in the close box of the caption.
bool InCloseBox(HWND h, POINT client) {
  RECT box = v::CloseBoxRect(h);
  RECT in = v::NonClientInsets(h);
  // Positions in the caption have a negative client y: with a top inset of 30, y = -20 becomes 10
  // from the window's upper edge.
  int x = client.x + in.left, y = client.y + in.top;  // outer-rectangle coordinates
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

Form* FormOf(HWND h) {
  // The nearest window up the tree that the layer made.
  while (h) {
    if (Form* f = Form::FromHandle(h)) return f;
    h = v::GetParent(h);
  }
  return nullptr;
}

}  // namespace

void PumpMessages() {
  v::PumpInput();
  v::InputMessage m;
  while (v::PeekInputMessage(m)) {
    // Looked up afresh for each message, because handling an earlier one may have unloaded the
    // form. It is null for such a window and for one the layer did not make.
    Form* f = Form::FromHandle(m.hwnd);
    switch (m.kind) {
      case v::InputKind::MouseMove:
        if (f) f->HandleMouseMove(m.pos, m.buttons);
        break;
      case v::InputKind::ButtonDown:
        if (!f) break;
        if (!f->IsControl() && (m.pos.x < 0 || m.pos.y < 0) && m.button == v::MK_LBUTTON &&
            (f->Style() & v::WS_SYSMENU) && InCloseBox(f->hWnd(), m.pos)) {
          // Pressing the close box only arms it; the close is asked for when the button is
          // released still inside the box.
          f->closeArmed_ = true;
          break;
        }
        f->HandleMouseDown(m.pos, m.button);
        break;
      case v::InputKind::ButtonUp:
        if (!f) {
          // The release fell on no window of the layer. The position -1,-1 counts as outside, so
          // the pressed control comes up without a click.
          if (R().pressed) R().pressed->HandleMouseUp(POINT{-1, -1}, m.button);
          break;
        }
        if (f->closeArmed_) {
          f->closeArmed_ = false;
          // The QUERYCLOSE procedure thus runs inside the pump; when DoEvents started it, a
          // DoEvents called by that procedure returns at once.
          if (InCloseBox(f->hWnd(), m.pos) && !f->CloseDisabled()) f->RequestClose();
          break;
        }
        if (R().pressed && R().pressed != f) {
          // Released elsewhere: the pressed control sees it outside itself.
          POINT sp = m.pos;
          v::ClientToScreen(m.hwnd, &sp);
          v::ScreenToClient(R().pressed->hWnd(), &sp);
          R().pressed->HandleMouseUp(sp, m.button);
        } else {
          f->HandleMouseUp(m.pos, m.button);
        }
        break;
      case v::InputKind::KeyDown: {
        Form* top = FormOf(m.hwnd);
        while (top && top->IsControl()) top = top->ParentForm();
        // Counted on the form even when the key goes to one of its controls, and before the key is
        // handled, because Halt watches the form's count.
        if (top) ++top->keysTyped_;
        if (f) f->HandleKey(m.vk);
        break;
      }
      case v::InputKind::Text:
        if (f) f->HandleText(m.text);
        break;
      case v::InputKind::DropFiles: {
        Form* target = FormOf(m.hwnd);
        while (target && target->IsControl()) target = target->ParentForm();
        // A drop on a control belongs to the form around it, and is ignored unless that form's
        // window accepts files.
        if (target && (v::GetWindowLongA(target->hWnd(), v::GWL_EXSTYLE) & v::WS_EX_ACCEPTFILES)) {
          std::vector<std::string> files;
          for (const auto& p : m.files) {
            std::string s = v::Utf8ToCp932(p);
            for (size_t i = 0; i < s.size(); ++i) {
              // Two-byte characters are stepped over whole, so that only single-byte slashes are
              // turned into backslashes.
              if (v::IsLeadByte(s[i]) && i + 1 < s.size()) {
                ++i;
                continue;
              }
              if (s[i] == '/') s[i] = '\\';
            }
            files.push_back(s);
          }
          HANDLE drop = MakeDrop(files, m.pos);
          // A queued drop handle travels as the event's argument. If the program has no procedure
          // for it, nobody would receive the handle, so it is finished here.
          if (!QueueEvent(target->Name(), kEvDropFiles, static_cast<std::int32_t>(drop))) DragFinish(drop);
        }
        break;
      }
      case v::InputKind::Quit:
        // The end request is a flag of the desktop (QuitRequested): every
        // waiting loop gives up on it, and the program's own main loop closes
        // the main form once they have, so that nothing runs on after it.
        break;
      default: break;
    }
  }
  // Sizes changed by the user or the desktop become resize events; the
  // desktop names the windows whose client size changed, so an idle pass
  // costs the same however many forms there are.
  for (HWND h : v::TakeResizedWindows()) {
    Form* f = Form::FromHandle(h);
    // The form may have been unloaded earlier in this pass. Controls are left out, so only forms
    // queue a RESIZE from here.
    if (f && !f->IsControl() && f->Exists()) f->SizeChanged();
  }
}

}  // namespace vforms
