// Backgrounds and status bars (status.h).
#include "shell/status.h"

#include <cstring>

#include "fontwin/render_state.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "shell/program.h"
#include "shell/seams.h"
#include "shell/state.h"
#include "shell/text.h"

namespace velmora {

namespace {

constexpr int kGrid = 32;
constexpr COLORREF kGridColor = 0x808080;
constexpr int kStatusBand = 20;
// Must equal the width FirstHalf gives the panel window.
constexpr int kPanelWidth = 216;
constexpr LONG kStatusStyle = 0x50000103;

// The paper and the horizontal lines begin at left, the vertical lines at firstX. The bottom 20
// rows stay free for the status bar: with a height of 600 the lines end at 580 and the last
// horizontal one lies at 576.
void DrawGrid(vforms::Form* f, int left, int firstX) {
  const int w = f->ScaleWidth();
  const int h = f->ScaleHeight();
  vforms::Picture& paper = BackgroundPicture();
  // Without paper, or in a window too small for it, the painting is skipped; the line loops then
  // stop by themselves.
  if (!paper.Empty() && w > 0 && h - kStatusBand > 0) f->PaintPicture(paper, left, 0, w, h - kStatusBand, 0, 0);
  f->SetForeColor(kGridColor);
  const int bottom = h - kStatusBand;
  for (int y = kGrid; y <= bottom; y += kGrid) f->Line(left, y, w, y, kGridColor);
  for (int x = firstX; x <= w; x += kGrid) f->Line(x, 0, x, bottom, kGridColor);
}

// A text that isn't empty takes the bar out of its simple form, so it replaces a note shown across
// the whole line. An empty text leaves the form alone, so clearing parts doesn't hide such a note.
void SetPart(int host, int part, const std::string& text) {
  const HWND bar = StatusHwnd[static_cast<std::size_t>(host)];
  // A window's texts are read in the parts.
  if (!text.empty()) vforms::SendMessageA(bar, vforms::SB_SIMPLE, FALSE, 0);
  vforms::SendMessageA(bar, vforms::SB_SETTEXTA, static_cast<vforms::WPARAM>(part), text);
}

// The kept note and the numbers the next font and ink windows were to get
// when it was kept: those numbers only grow, one for each window made.
struct KeptNote {
  std::string text;
  int nextFontWin = 0, nextInkWin = 0;
};
// One note for the whole program, made on first use.
KeptNote& Note() {
  static KeptNote note;
  return note;
}

}  // namespace

// The search stops at width, so a field filled to its last byte, without a NUL, is not read past
// its end.
std::string FieldText(const char* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : width);
}

// Str puts a space before a number that isn't negative, so the text after the first number ends in
// "x" without a space of its own.
std::string GeometrySizeText(int w, int h) { return vplat::Str(w) + " x" + vplat::Str(h) + J(" ﾋﾟｸｾﾙ"); }

std::string GeometryPositionText(int left, int top, int right, int bottom) {
  return "(" + vplat::NumText(left) + J(" ，") + vplat::NumText(top) + J(")ー(") + vplat::NumText(right) +
         J(" ，") + vplat::NumText(bottom) + ")";
}

// Pads to at least three digits before widening, so 7 becomes 007 while 1234 stays whole.
std::string InkWindowName(int n) {
  std::string num = vplat::NumText(n);
  while (num.size() < 3) num = "0" + num;
  return vplat::ToFullWidth("Draw_" + num);
}

void DrawMainBackground() {
  if (vforms::Form* f = Forms[kMainForm]; f && f->Exists()) DrawGrid(f, kPanelWidth, kPanelWidth);
}

// Only the counters go back to zero; the contents of StrokeBuffer are left as they are.
void ResetDrawingWindow() {
  StrokeLen = 0;
  StrokeDone = 0;
  StrokeLenUp = 0;
  DrawDrawingBackground();
}

void DrawDrawingBackground() {
  if (vforms::Form* f = Forms[kDrawWin]; f && f->Exists()) DrawGrid(f, 0, kGrid);
}

void CreateStatusBars() {
  vforms::INITCOMMONCONTROLSEX icc;
  icc.dwSize = 8;
  icc.dwICC = vforms::ICC_BAR_CLASSES;
  vforms::InitCommonControlsEx(&icc);
  RECT r{};
  // The main form (0) must come before the drawing window (1), because the second pass overwrites
  // StatusParts[3] with -1. In the other order the main form's fourth part would run to the
  // border. The rectangle left after the loop is the drawing window's.
  for (int host = 0; host < 2; ++host) {
    const HWND parent = FormHwnd[static_cast<std::size_t>(host)];
    const HWND bar = vforms::CreateStatusWindow(kStatusStyle, "", parent, 0);
    StatusHwnd[static_cast<std::size_t>(host)] = bar;
    int parts = 5;
    if (host == 1) {
      parts = 4;
      StatusParts[3] = -1;
    }
    vforms::SendMessageA(bar, vforms::SB_SETPARTS, static_cast<vforms::WPARAM>(parts), StatusParts.data());
    for (int part = 1; part <= 5; ++part) SetPart(host, part, "");
    vplat::GetWindowRect(bar, &r);
  }
  StatusBarH = r.bottom - r.top;
}

// Works in a fixed order: offsets and size first, since ShowWindowGeometry reads them, and for a
// font window ShowElementStatus before the test of ElemHdr, which that call fills.
void ShowWindowStatus() {
  RECT win{}, host{};
  vplat::GetWindowRect(HoverWin, &win);
  vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(HostForm)), &host);
  HoverOffsetX = vplat::ToInt16(static_cast<long long>(win.left) - host.left);
  HoverOffsetY = vplat::ToInt16(static_cast<long long>(win.top) - host.top);
  ShowW = vplat::ToInt16(static_cast<long long>(win.right - win.left) - 4);
  ShowH = vplat::ToInt16(static_cast<long long>(win.bottom - win.top) - 4);
  std::string name, info;
  if (HostForm == 0) {
    const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
    name = FieldText(rec.FileName, sizeof rec.FileName);
    info = FieldText(rec.ContentText, sizeof rec.ContentText);
    // Part 4, and the start of a single text in part 3.
    ShowElementStatus();
    const FontWindowRecord& r2 = WinRec.at(static_cast<std::size_t>(CurWin));
    if (r2.ElementCount == 1 && ElemHdr.Type != kTypeBitmap)
      info += " " + vplat::Left(FieldText(ElemText.Text, sizeof ElemText.Text), 6);
  } else {
    name = InkWindowName(CurInkWin);
    info = J("認識結果：");
    for (const std::string& c : InkBoxCharacters(CurInkWin)) info += c;
  }
  SetPart(HostForm, 0, name);
  SetPart(HostForm, 3, info);
  ShowWindowGeometry();
}

// Reads the first element of the current window's list through a 32-bit address. The address is
// checked for the header and again for header plus text element, as the text part directly follows
// the header and may not be there.
void ShowElementStatus() {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  const DWORD list = static_cast<DWORD>(rec.States[1].ListData);
  // A window without an element list shows nothing in part 4.
  if (!vplat::IsValidRange(list, sizeof(ElementHeader))) {
    // Cleared so that ShowWindowStatus doesn't judge this window by the header of the one shown
    // before.
    ElemHdr = ElementHeader{};
    SetPart(0, 4, "");
    return;
  }
  vplat::RtlMoveMemory(&ElemHdr, list, sizeof(ElementHeader));
  std::string face;
  if (ElemHdr.Type == kTypeText && vplat::IsValidRange(list, sizeof(ElementHeader) + sizeof(TextElement))) {
    vplat::RtlMoveMemory(&ElemText, list + sizeof(ElementHeader), sizeof(TextElement));
    face = FieldText(ElemText.Face, sizeof ElemText.Face);
  }
  std::string part4;
  if (rec.ElementCount == 1 && ElemHdr.Type != kTypeBitmap) {
    if (ElemHdr.Kind == kKindSquareRoot) part4 = "Square Root";
    else part4 = J("ﾌｫﾝﾄｻｲｽﾞ=") + vplat::NumText(float{ElemText.FontSize}) + "  " + face;
  } else {
    part4 = J("合成記号数=") + vplat::NumText(static_cast<int>(rec.ElementCount)) + "  " + face;
  }
  SetPart(0, 4, part4);
}

// Right and bottom are the last pixels inside: with an offset of 228, a frame of 4 and a width of
// 120, left is 224 and right is 224 + 120 - 1 = 343.
void ShowWindowGeometry() {
  const long long left = static_cast<long long>(HoverOffsetX) - FrameCX;
  const long long top = static_cast<long long>(HoverOffsetY) - FrameCY - CaptionCY;
  const long long right = left + ShowW - 1;
  const long long bottom = top + ShowH - 1;
  SetPart(HostForm, 1, GeometrySizeText(ShowW, ShowH));
  SetPart(HostForm, 2, GeometryPositionText(static_cast<int>(left), static_cast<int>(top),
                                            static_cast<int>(right), static_cast<int>(bottom)));
}

void ClearWindowStatus() {
  for (int part = 0; part <= 5; ++part) SetPart(HostForm, part, "");
  // An outdated note is dropped before the check below, so it isn't shown again.
  ForgetStatusNoteAfterNewWindow();
  if (HostForm == 0 && !Note().text.empty()) ShowStatusLine(Note().text);
}

void ShowStatusLine(const std::string& note) {
  const HWND bar = StatusHwnd[0];
  if (bar == 0) return;
  // The text is stored before the bar switches to its simple form, so the switch shows the new
  // line at once. Before the bar exists the call does nothing.
  vforms::SendMessageA(bar, vforms::SB_SETTEXTA, vforms::SB_SIMPLEID, note);
  vforms::SendMessageA(bar, vforms::SB_SIMPLE, note.empty() ? FALSE : TRUE, 0);
}

void KeepStatusNote(const std::string& note) { Note() = {note, NextWinIdx, NextInkWinIdx}; }

// The reference is to the stored note itself, so its text changes with the next KeepStatusNote or
// ForgetStatusNote; copy it to hold on to it.
const std::string& KeptStatusNote() {
  ForgetStatusNoteAfterNewWindow();
  return Note().text;
}

void ForgetStatusNote() {
  // Taken out before the note is reset, as the comparison with the bar still needs it. The bar is
  // cleared only if it is in its simple form and shows exactly this text, so another line put
  // there since stays.
  const std::string shown = std::move(Note().text);
  Note() = {};
  if (shown.empty() || StatusHwnd[0] == 0) return;
  if (vforms::SendMessageA(StatusHwnd[0], vforms::SB_ISSIMPLE, 0, 0) &&
      vforms::StatusBarText(StatusHwnd[0], static_cast<int>(vforms::SB_SIMPLEID)) == shown)
    ShowStatusLine("");
}

// Compares both numbers with those stored beside the note; a change in either one drops it. With
// no note kept it does nothing, so it can be called on every pass.
void ForgetStatusNoteAfterNewWindow() {
  const KeptNote& n = Note();
  if (!n.text.empty() && (NextWinIdx != n.nextFontWin || NextInkWinIdx != n.nextInkWin)) ForgetStatusNote();
}

}  // namespace velmora
