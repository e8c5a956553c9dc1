#include "editing/properties.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editing/keep.h"
#include "files/symfile.h"
#include "files/texts.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/text.h"
#include "platform/core/eventlog.h"
#include "platform/core/kernel32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/menu.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

std::int16_t LineWidthKind = 8;
std::uint8_t LineWidthValue = 1;
std::string NewFaceName;
std::int32_t ApiRet = 0;
FontDialogRecord FontDialogRec;

void ResetPropertyState() {
  LineWidthKind = 8;
  LineWidthValue = 1;
  NewFaceName.clear();
  ApiRet = 0;
  FontDialogRec = FontDialogRecord{};
}

namespace {

// Start values for a program that never calls ResetPropertyState.
const bool started = [] {
  ResetPropertyState();
  return true;
}();

constexpr int kWeightOffset = kElementHeaderBytes + 34;    // TextElement::Weight
constexpr int kItalicOffset = kElementHeaderBytes + 36;    // TextElement::Italic
constexpr int kFaceOffset = kElementHeaderBytes + 42;      // TextElement::Face
constexpr int kCharSetOffset = kElementHeaderBytes + 76;   // TextElement::CharSet

void PutInt16(std::uint8_t* at, std::int16_t v) { std::memcpy(at, &v, sizeof v); }

HWND WindowHandle() { return FormHwnd.at(CurWin); }

}  // namespace

void ForEachElement(int n, int state, const std::function<void(std::uint8_t*, const ElementHeader&)>& visit) {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(n));
  std::uint8_t* list = ListBytesOf(rec, state);
  if (list == nullptr) return;
  const std::int64_t size = rec.ListBytes;
  const int count = rec.ElementCount;
  std::int64_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (at + kElementHeaderBytes > size) return;
    const ElementHeader h = ReadHeaderBytes(list + at);
    if (h.Length < kElementHeaderBytes || at + h.Length > size) return;
    if (h.Type == kTypeText && h.Length < kTextElementLength) return;
    visit(list + at, h);
    at += h.Length;
  }
}

std::string ElementText(const std::uint8_t* elem) {
  return GetTextField(reinterpret_cast<const char*>(elem + kElementHeaderBytes), 30);
}

// ---------------------------------------------------------------------------
// Changes a window could not be saved and opened again with

namespace {

// Whether CurWin, as its current list and state stand, would open again as it
// is once saved; if not, the change is refused: the window is put back as it
// was before, and the user is told why.
bool ReopensOrRefused(const WindowBefore& before) {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  std::string why;
  const std::int32_t bytes = rec.ListBytes;  // a packed field, read by value
  const files::SymbolRefusal refusal =
      files::ReopenRefusal(rec, ListBytesOf(rec, 1), static_cast<std::size_t>(bytes < 0 ? 0 : bytes), &why);
  if (refusal == files::SymbolRefusal::None) return true;
  before.Restore();
  vplat::LoggedEvent e;
  e.kind = vplat::EventKind::Note;
  e.title = "change refused";
  e.text = "window " + std::to_string(CurWin) + " could not be opened again once saved: " + why;
  vplat::LogEvent(std::move(e));
  vplat::Beep(3560, 500);
  vforms::MessageBoxA(WindowHandle(), files::text::ChangeWouldNotReopen(refusal), J("禁止"),
                      vforms::MB_OK | vforms::MB_ICONSTOP);
  return false;
}

// The common redraw, refused (the window put back as `before` holds it, its
// picture unchanged) when what it draws could not be saved and opened again.
void RedrawOrRefuse(const WindowBefore& before) {
  if (!RenderAtCurrentSize()) return;
  if (ReopensOrRefused(before)) ShowFontWindowBitmap();
  else Bmp[20].Release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Bold and line widths

namespace {
void ToggleBoldKept();
void SetLineWidthKept();
void ChangeFontNameKept();
}  // namespace

void ToggleBold() {
  KeepingWindow([] { ToggleBoldKept(); });
}

namespace {

void ToggleBoldKept() {
  const WindowBefore before(CurWin);
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec.Bold = static_cast<std::int16_t>(~rec.Bold);
  FontWeight = rec.Bold == -1 ? 700 : 0;
  ForEachElement(CurWin, 1, [](std::uint8_t* e, const ElementHeader& h) {
    if (h.Type == kTypeText) PutInt16(e + kWeightOffset, FontWeight);
  });
  RedrawOrRefuse(before);
}

}  // namespace

void SetLineWidth() {
  KeepingWindow([] { SetLineWidthKept(); });
}

namespace {

void SetLineWidthKept() {
  const WindowBefore before(CurWin);
  ForEachElement(CurWin, 1, [](std::uint8_t* e, const ElementHeader& h) {
    ElementHeader w = h;
    if (w.Kind == LineWidthKind) w.Thickness = LineWidthValue;
    WriteHeaderBytes(w, e);
  });
  const int k = LineWidthKind - 7;  // 1 root, 2 horizontal bar, 3 vertical bar
  if (FontWinMenu && k >= 1 && k <= 3) {
    for (int t = 1; t <= 4; ++t) FontWinMenu->SetChecked("sel4" + std::to_string(k) + std::to_string(t), false);
    if (FontWinMenu->Find(MenuChoice) != nullptr) FontWinMenu->SetChecked(MenuChoice, true);
  }
  // The automatic width is drawn only at the next rendering, but the window
  // is held to what it could be saved and opened again with all the same.
  if (LineWidthValue != kThicknessAuto) RedrawOrRefuse(before);
  else ReopensOrRefused(before);
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours

namespace {

// The colour dialog as both colour commands open it: owned by the window,
// starting on black whatever the window's colours, with the layer's 16
// custom colours (white at first, kept for the run). False when cancelled.
bool AskColour(COLORREF& chosen) {
  vforms::CHOOSECOLORA cc;
  cc.hwndOwner = WindowHandle();
  cc.rgbResult = 0x000000;
  cc.lpCustColors = vforms::CustomColors().data();
  cc.Flags = vforms::CC_RGBINIT;
  if (!vforms::ChooseColorA(cc)) return false;
  chosen = cc.rgbResult & 0xFFFFFF;
  return true;
}

}  // namespace

void RefuseEqualColors() {
  vplat::Beep(3560, 500);
  vforms::MessageBoxA(WindowHandle(), J("背景色とテキストカラーは別のカラーを指定して下さい"), J("禁止"),
                      vforms::MB_OK | vforms::MB_ICONSTOP);
}

namespace {

// The twin colour commands: the text colour (back false) or the background
// colour. The chosen colour stays in InkColor / BackColor even when refused.
void ChooseWindowColour(bool back) {
  COLORREF c = 0;
  if (!AskColour(c)) return;
  KeepingWindow([back, c] {
    const WindowBefore before(CurWin);
    std::int32_t& chosen = back ? BackColor : InkColor;
    chosen = static_cast<std::int32_t>(c);
    WindowState& st = WinRec.at(CurWin).States[1];
    if (chosen == (back ? st.InkColorRef : st.BackColorRef)) {
      RefuseEqualColors();
      return;
    }
    if (back) st.BackColorRef = chosen;
    else st.InkColorRef = chosen;
    RedrawOrRefuse(before);
  });
}

}  // namespace

void ChooseTextColor() { ChooseWindowColour(false); }
void ChooseBackColor() { ChooseWindowColour(true); }

// ---------------------------------------------------------------------------
// Font

void ChooseWindowFont() {
  vplat::LOGFONTA lf{};
  std::string face = GetTextField(FontDialogRec.Face, sizeof FontDialogRec.Face);
  while (!face.empty() && face.back() == ' ') face.pop_back();
  if (face.empty()) {
    vplat::LOGFONTA sys{};
    vplat::GetObjectA(vplat::GetStockObject(vplat::SYSTEM_FONT), sizeof sys, &sys);
    face = GetTextField(sys.lfFaceName, sizeof sys.lfFaceName);
  }
  std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  lf.lfHeight = static_cast<LONG>(FontDialogRec.Size);
  lf.lfWeight = FontDialogRec.Bold != 0 ? 700 : 400;
  lf.lfItalic = FontDialogRec.Italic != 0 ? 1 : 0;
  lf.lfUnderline = FontDialogRec.Underline != 0 ? 1 : 0;
  lf.lfStrikeOut = FontDialogRec.StrikeOut != 0 ? 1 : 0;
  vforms::CHOOSEFONTA cf;
  cf.hwndOwner = WindowHandle();
  cf.lpLogFont = &lf;
  cf.Flags = vforms::CF_SCREENFONTS | vforms::CF_INITTOLOGFONTSTRUCT;
  if (!vforms::ChooseFontA(cf)) {
    ApiRet = 0;
    return;
  }
  FontDialogRec.Size = static_cast<float>(lf.lfHeight);
  FontDialogRec.Bold = lf.lfWeight > 400 ? -1 : 0;
  FontDialogRec.Italic = lf.lfItalic != 0 ? -1 : 0;
  FontDialogRec.Underline = lf.lfUnderline != 0 ? -1 : 0;
  FontDialogRec.StrikeOut = lf.lfStrikeOut != 0 ? -1 : 0;
  std::memset(FontDialogRec.Face, 0, sizeof FontDialogRec.Face);
  const std::string chosen = GetTextField(lf.lfFaceName, sizeof lf.lfFaceName);
  std::memcpy(FontDialogRec.Face, chosen.data(), std::min(chosen.size(), sizeof FontDialogRec.Face - 1));
  ApiRet = -1;
}

void ChangeFontName() {
  KeepingWindow([] { ChangeFontNameKept(); });
}

namespace {

void ChangeFontNameKept() {
  const WindowBefore before(CurWin);
  ForEachElement(CurWin, 1, [](std::uint8_t* e, const ElementHeader& h) {
    if (h.Type != kTypeText) return;
    const std::string text = ElementText(e);
    std::uint8_t charSet = FontCharSet == 128.0f ? 128 : 0;
    if (charSet == 0 && Cp932CharCount(text) != static_cast<int>(text.size())) charSet = 128;
    SetTextField(reinterpret_cast<char*>(e + kFaceOffset), 32, NewFaceName);
    e[kCharSetOffset] = charSet;
    PutInt16(e + kItalicOffset, FontItalic);
  });
  RedrawOrRefuse(before);
}

}  // namespace

// ---------------------------------------------------------------------------
// The common redraw

void RedrawAfterPropertyChange() {
  KeepingWindow([] { RedrawOrRefuse(WindowBefore(CurWin)); });
}

}  // namespace velmora::editing
