/*
 * Makes font windows and ink windows, shows pictures in them, and takes back a font window whose
 * making ran out of memory. The steps talk through shared globals: CurWin and NextWinIdx name the
 * record, Bmp[21] holds a new window's content, Bmp[20] a rendered work picture, and BoxW, BoxH,
 * MarginX and MarginY the box. A font window's creator fills these, then FinishFontWindow loads
 * the form under the number NextWinIdx, and LayOutFontWindow paints it and moves NextWinIdx on, so
 * the order of the two matters. Later pictures go through ShowFontWindowBitmap, which works from
 * States[1], while States[0] keeps the window as it was made.
 */
#include "fontwin/window.h"

#include <algorithm>
#include <new>
#include <vector>

#include "fontwin/canvas.h"
#include "fontwin/creation.h"
#include "fontwin/layout.h"
#include "fontwin/lines.h"
#include "fontwin/numeric.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"

namespace velmora {

namespace {

constexpr const char* kTextNoWindowNumber =
    "\x82\xb1\x82\xea\x88\xc8\x8f\xe3\x83\x74\x83\x48\x83\x93\x83\x67\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82"
    "\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81\x42";  // これ以上フォントウィンドウを作れません。
constexpr const char* kTitleRefused = "\x8b\xd6\x8e\x7e";  // 禁止

void Refuse(const char* text) {
  vplat::Beep(3560, 500);
  vforms::MessageBoxA(FormHwnd[0], text, kTitleRefused, vforms::MB_OK | vforms::MB_ICONSTOP);
}

// Null while CurWin has no loaded form, so callers test the result before drawing.
vforms::Form* WindowForm() { return Forms.at(CurWin); }

// A picture of w x h in the background colour with black lines drawn by the
// Windows line rule (the final pixel of each segment left out).
vforms::Picture LinePicture(int w, int h, const std::vector<std::pair<POINT, POINT>>& lines, bool lastPixel) {
  vplat::Surface s(w, h, vplat::PixelFromColor(static_cast<COLORREF>(BackColor)));
  SurfaceCanvas c(s);
  c.BeginPen(0);
  for (const auto& [a, b] : lines) {
    c.Line(a, b);
    // Line leaves out the end point b, so a bar that must fill its box sets that pixel by itself.
    if (lastPixel) c.SetPixel(b.x, b.y, 0);
  }
  c.EndPen();
  vforms::Picture p = vforms::Picture::New(w, h, static_cast<COLORREF>(BackColor));
  p.SetPixels(s.px);
  return p;
}

std::uint8_t* ListOf(int state) { return ListBytesOf(WinRec.at(CurWin), state); }

}  // namespace

// Only looks at NextWinIdx and does not reserve it; the number is used up later, in
// LayOutFontWindow.
bool FontWindowNumberFree() {
  const int n = NextWinIdx;
  if ((n >= kFirstFontWin && n < kFontWinLimit) || (n >= kFractionWin && n <= kFractionWin + 2)) return true;
  Refuse(kTextNoWindowNumber);
  return false;
}

bool InkWindowNumberFree() {
  if (NextInkWinIdx >= 0 && NextInkWinIdx <= kLastWin) return true;
  Refuse(kTextNoWindowNumber);
  return false;
}

// ---------------------------------------------------------------------------
// The window object

bool LoadInkWindowForm() {
  if (!InkWindowNumberFree()) return false;
  // The number is taken within this function, unlike a font window's, which stays free until its
  // layout is done.
  CurInkWin = NextInkWinIdx;
  vforms::Form* f = vforms::Form::Load("FORM10");
  InkForms.at(CurInkWin) = f;
  f->Show();
  InkWindowRecord& rec = InkWinRec.at(CurInkWin);
  rec.InkRGB = 0xFFFFFF;
  rec.BackRGB = 0x404040;
  f->SetBackColor(0x404040);
  f->Cls();
  InkFormHwnd.at(CurInkWin) = f->hWnd();
  vplat::SetParent(InkFormHwnd[CurInkWin], FormHwnd[1]);
  f->Show();
  ++InkWinCount;
  PushRecentInkWindow();
  NextInkWinIdx = static_cast<std::int16_t>(NextInkWinIdx + 1);
  if (Forms[1] != nullptr) Forms[1]->SetCaption(InkCaption + std::to_string(InkWinCount));
  return true;
}

std::uint32_t FontWindowShows = 0;

// Reads everything at NextWinIdx, so it has to run before the making touches the record, the form
// or any counter. MakingWindow calls it first for that reason.
BeforeNewWindow TakeBeforeNewWindow() {
  BeforeNewWindow b;
  b.next = NextWinIdx;
  b.current = CurWin;
  b.windows = WinCount;
  b.recentCount = FontRecentCount;
  b.recent = FontRecent;
  b.nameSeq = FileNameSeq;
  b.autoRedraw = AutoRedrawPending;
  b.form = Forms.at(static_cast<std::size_t>(b.next));
  b.hwnd = FormHwnd.at(static_cast<std::size_t>(b.next));
  b.rec = WinRec.at(static_cast<std::size_t>(b.next));
  return b;
}

void LeaveAsFound(const BeforeNewWindow& b) {
  const auto at = static_cast<std::size_t>(b.next);
  FontWindowRecord& rec = WinRec.at(at);
  // Storage the making took goes; the record is what it was before.
  const bool ownHeaps = rec.States[0].ListHeap == b.rec.States[0].ListHeap &&
                        rec.States[1].ListHeap == b.rec.States[1].ListHeap;
  // Handles that differ from the saved ones came from the making and are freed here, before the
  // assignment below overwrites them. Equal handles mean the making did not replace the storage,
  // so it stays with the record.
  if (!ownHeaps) FreeFontWindowHeaps(rec);
  rec = b.rec;
  // The assignment brought back the old handles too. Once the making has replaced them they are
  // cleared, so that both states end with no list instead of pointing at storage the record no
  // longer owns.
  if (!ownHeaps) {
    for (WindowState& st : rec.States) {
      st.ListHeap = 0;
      st.ListData = 0;
    }
  }
  // Only a form the making loaded is unloaded; one that was there before compares equal and is
  // left alone.
  if (vforms::Form* f = Forms.at(at); f != b.form) {
    if (f != nullptr) f->Unload();
    Forms.at(at) = b.form;
    FormHwnd.at(at) = b.hwnd;
  }
  NextWinIdx = b.next;
  if (WinCount != b.windows) {
    WinCount = b.windows;
    try {
      if (Forms[kMainForm] != nullptr) Forms[kMainForm]->SetCaption(MainCaption + std::to_string(WinCount));
    } catch (const std::bad_alloc&) {
      // The title keeps the count it had; the count itself is right.
    }
  }
  FontRecent = b.recent;
  FontRecentCount = b.recentCount;
  FileNameSeq = b.nameSeq;
  AutoRedrawPending = b.autoRedraw;
  CurWin = b.current;
  Bmp[21].Release();
  ReleaseDrawing();
}

// Only std::bad_alloc triggers the taking back. A `make` that gives up in another way, such as
// returning early, has to tidy up after itself, as MakeTextFontWindow does for text without ink.
// Calls may nest: SubmitTextInput wraps CreateTextFontWindow, which wraps again; the inner call
// restores the record with the origin already set, and the outer one then restores what was there
// before that.
void MakingWindow(const std::function<void()>& make) {
  const BeforeNewWindow before = TakeBeforeNewWindow();
  try {
    make();
  } catch (const std::bad_alloc&) {
    LeaveAsFound(before);
    throw;
  }
}

void LoadFontWindowForm() {
  vforms::Form* f = vforms::Form::Load("FORM10");
  Forms.at(CurWin) = f;
  // The request holds for one window only: it is used up here, so the next window starts without
  // it unless FinishFontWindow asks again.
  if (AutoRedrawPending == 1) {
    f->SetAutoRedraw(true);
    AutoRedrawPending = 0;
  }
  // StoreWindowGeometry reads this handle during the layout, and does nothing while it is zero.
  FormHwnd.at(CurWin) = f->hWnd();
  vplat::SetParent(FormHwnd[CurWin], FormHwnd[0]);
  f->Move(WinPosX, WinPosY);
  f->Show();
  ++WinCount;
  if (Forms[0] != nullptr) Forms[0]->SetCaption(MainCaption + std::to_string(WinCount));
  PushRecentFontWindow();
}

// ---------------------------------------------------------------------------
// Finishing

void SetContentTypeText() {
  // Needs TypeBits to be set already, and must run before MakeWindowFileName, which builds the
  // name from TypeCode. TypeBits 9, for example, is masked to 1 and named by that bit, while 8 is
  // masked to 0 and becomes "Symbol".
  FontWindowRecord& rec = WinRec.at(CurWin);
  // Records from damaged files may hold no or unknown type bits: the known
  // bits decide, and a window with none is named as text without a description.
  const int bits = rec.TypeBits & 7;
  TypeCode = bits != 0 ? std::string(TypeCodeFor(bits)) : std::string("Symbol");
  SetTextField(rec.ContentText, ContentTextFor(bits));
}

void MakeWindowFileName() {
  const std::string name = MakeWindowName(TypeCode, DateYY, DateMM, DateDD, FileNameSeq);
  SetTextField(WinRec.at(CurWin).FileName, name);
  FilePath = ExeDir + name + ".bmp";
  // The sequence stops at 32767, the largest 16-bit value, instead of overflowing.
  if (FileNameSeq < 32767) ++FileNameSeq;
}

// Expects TypeBits, the colours, the box size and the window position to be set. The colours go
// into States[0] first because SubIdx 0 then makes CopyStateToCurrent carry them to States[1]. The
// auto-redraw request must come before LoadFontWindowForm, which consumes it.
void FinishFontWindow() {
  CurWin = NextWinIdx;
  SetContentTypeText();
  WindowState& st = WinRec.at(CurWin).States[0];
  st.BackColorRef = BackColor;
  st.InkColorRef = InkColor;
  SubIdx = 0;
  CopyStateToCurrent();
  if (AboveAutoRedrawArea(BoxW, BoxH)) AutoRedrawPending = 1;
  LoadFontWindowForm();
  MakeWindowFileName();
}

// ---------------------------------------------------------------------------
// Layout and state slots

void StoreCurrentBox() { StoreBox(WinRec.at(CurWin).States[1], MarginX, MarginY, BoxW, BoxH); }

void CopyStateToCurrent() {
  FontWindowRecord& rec = WinRec.at(CurWin);
  // A SubIdx outside 0 to 2 falls back to the original state, so the index stays within the slots.
  const int from = (SubIdx >= 0 && SubIdx <= 2) ? SubIdx : 0;
  CopyState(rec.States[from], rec.States[1]);
}

void RestoreOriginalState() {
  FontWindowRecord& rec = WinRec.at(CurWin);
  CopyState(rec.States[0], rec.States[1]);
}

// Stores the position relative to the main form's outer corner, not the screen: a window at screen
// x 324 with the main form at 100 is stored as 224. The differences are taken in 64 bits before
// Int16Of narrows them.
void StoreWindowGeometry() {
  const HWND w = FormHwnd.at(CurWin);
  if (w == 0) return;
  RECT r{}, m{};
  vplat::GetWindowRect(w, &r);
  vplat::GetWindowRect(FormHwnd[0], &m);
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec.WinLeft = r.left - m.left;
  rec.WinTop = r.top - m.top;
  rec.WinWidth = Int16Of(static_cast<long long>(r.right) - r.left);
  rec.WinHeight = Int16Of(static_cast<long long>(r.bottom) - r.top);
}

// Second half of making a window, after FinishFontWindow has set CurWin and loaded the form. It
// works out the margin, sizes and paints the form, and records the box in both states.
void LayOutFontWindow(const BoxRows* box) {
  FontWindowRecord& rec = WinRec.at(CurWin);
  MarginX = MarginY = LayoutMargin(rec, ElemHdr.Kind);
  vforms::Form* f = WindowForm();
  if (f != nullptr) {
    // Cleared before it takes its new size, so that the window's picture,
    // which the size fills with the background where it grows (but for the
    // box's rows, written in their place), is written once.
    f->SetBackColor(static_cast<COLORREF>(rec.States[0].BackColorRef));
    f->Cls();
    // The size comes from the band, not the box: with a margin of 4 and a BandW of 16 the width is
    // 2 * 4 + 16 = 24. Creators therefore set BandW and BandH before calling.
    const int width = Int16Of(2LL * MarginX + BandW), height = Int16Of(2LL * MarginY + BandH);
    if (box != nullptr) f->SetSizeAndPaintBgrRows(width, height, box->bytes, box->stride, BoxW, BoxH, MarginX, MarginY);
    else f->SetSize(width, height);
    if (!Bmp[21].Empty()) f->PaintPicture(Bmp[21], MarginX, MarginY, BoxW, BoxH, 0, 0);
  }
  StoreBox(rec.States[0], MarginX, MarginY, BoxW, BoxH);
  SubIdx = 0;
  CopyStateToCurrent();
  // Measured only now, because the form has just taken its final size.
  StoreWindowGeometry();
  // The number counts as taken from here on. CurWin still names the new window, while the next
  // creator gets the following record.
  NextWinIdx = Int16Of(NextWinIdx + 1);
  StoreCurrentBox();
}

// For windows whose single element covers the whole box, hence position 0, 0 and a band equal to
// the box. The header is filled before the layout because LayOutFontWindow takes the margin from
// ElemHdr.Kind.
void WriteWholeWindowHeader(const BoxRows* box) {
  ElemHdr.X = 0;
  ElemHdr.Y = 0;
  ElemHdr.W = BoxW;
  ElemHdr.H = BoxH;
  StoreByte(ElemHdr.Kind, NewElemKind);
  StoreByte(ElemHdr.PaletteBand, NewElemAux);
  StoreByte(ElemHdr.Thickness, NewElemThickness);
  for (int s = 0; s < 2; ++s) {
    std::uint8_t* list = ListOf(s);
    // Both states get the same header, so the current state starts equal to the original. A list
    // that is absent or shorter than one header is skipped rather than written past its end.
    if (list != nullptr && WinRec[CurWin].ListBytes >= kElementHeaderBytes) WriteHeaderBytes(ElemHdr, list);
  }
  BandW = BoxW;
  BandH = BoxH;
  LayOutFontWindow(box);
}

// ---------------------------------------------------------------------------
// Showing a new picture

namespace {
// Set by UpdateAutoRedraw just before it calls ApplyAutoRedraw; a direct call to ApplyAutoRedraw
// uses the last mode chosen, whichever window that was for.
std::uint8_t RedrawMode = 0;
}

// Cls empties the window after the switch, so the content is painted again from Bmp[20] with the
// current margins and box. With Bmp[20] empty only the background remains.
void ApplyAutoRedraw() {
  vforms::Form* f = WindowForm();
  if (f == nullptr) return;
  f->SetAutoRedraw(RedrawMode == 1);
  f->Cls();
  f->SetSize(2 * MarginX + BoxW, 2 * MarginY + BoxH);
  if (!Bmp[20].Empty()) f->PaintPicture(Bmp[20], MarginX, MarginY, BoxW, BoxH, 0, 0);
}

void UpdateAutoRedraw() {
  if (CurWin < 5) return;
  vforms::Form* f = WindowForm();
  if (f == nullptr) return;
  const double area = static_cast<double>(f->Width()) * static_cast<double>(f->Height());
  // Acts only when the mode has to change, which spares a repaint. A 100 x 100 window has an area
  // of exactly 10000 and goes without auto-redraw; 101 x 100 gives 10100 and turns it on. The
  // product is formed in double, so large sizes cannot overflow an int.
  if (area > 10000.0 && !f->AutoRedraw()) {
    RedrawMode = 1;
    ApplyAutoRedraw();
  } else if (area <= 10000.0 && f->AutoRedraw()) {
    RedrawMode = 0;
    ApplyAutoRedraw();
  }
}

namespace {

// The picture KeepShownPicture keeps: the window's persistent image, its
// size and background colour.
struct ShownPicture {
  // 0 means that no window is being watched.
  int window = 0;
  bool kept = false;
  int width = 0, height = 0;
  COLORREF back = 0;
  std::vector<std::uint32_t> px;
};
ShownPicture& Shown() {
  static ShownPicture s;
  return s;
}

void KeepShownNow() {
  ShownPicture& s = Shown();
  vforms::Form* f = Forms.at(static_cast<std::size_t>(s.window));
  const vplat::Surface* img = f != nullptr && f->Exists() ? f->Image() : nullptr;
  // `kept` stays false here, so the next ShowFontWindowBitmap on this window tries again.
  if (img == nullptr) return;
  s.px = img->px;  // the copy first: without the memory for it nothing is changed yet
  s.width = img->width;
  s.height = img->height;
  s.back = f->BackColor();
  s.kept = true;
}

}  // namespace

void KeepShownPicture(int n, bool now) {
  ShownPicture& s = Shown();
  // Starting over drops any earlier copy along with its pixels. Without `now` only the window
  // number is noted, and ShowFontWindowBitmap makes the copy when it is about to change that
  // window.
  s = ShownPicture{};
  s.window = n;
  if (n != 0 && now) KeepShownNow();
}

// The copy is not used up, so a further call can put the same picture back. Only the form changes
// here: the window's record and the margin and box globals stay as they are.
bool PutBackShownPicture() {
  ShownPicture& s = Shown();
  if (!s.kept) return false;
  vforms::Form* f = Forms.at(static_cast<std::size_t>(s.window));
  if (f == nullptr || !f->Exists()) return false;
  try {
    vforms::Picture pic = vforms::Picture::New(std::max(1, s.width), std::max(1, s.height));
    pic.SetPixels(s.px);
    f->SetBackColor(s.back);
    f->Cls();
    const vplat::Surface* img = f->Image();
    if (img == nullptr || img->width != s.width || img->height != s.height) {
      // The window at the size its picture had, inside its frame.
      const int dw = f->Width() - f->ScaleWidth(), dh = f->Height() - f->ScaleHeight();
      // SetSize takes the outer size, so the frame is added to the picture's: a form 108 wide with
      // 100 inside has a frame of 8, and a picture 60 wide needs 68.
      f->SetSize(s.width + dw, s.height + dh);
    }
    f->PaintPicture(pic, 0, 0, s.width, s.height, 0, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ShowFontWindowBitmap() {
  // Must come before any change to the form. If the copy itself runs out of memory, the exception
  // leaves before FontWindowShows is raised, and the window still shows its old picture.
  if (Shown().window == CurWin && !Shown().kept) KeepShownNow();
  const WindowState& st = WinRec.at(CurWin).States[1];
  MarginX = st.InsetX;
  MarginY = st.InsetY;
  BoxW = Int16Of(static_cast<long long>(ListW));
  BoxH = Int16Of(static_cast<long long>(ListH));
  vforms::Form* f = WindowForm();
  const HWND h = FormHwnd.at(CurWin);
  constexpr UINT kFlags = 0x263;  // NOSIZE | NOMOVE | FRAMECHANGED | SHOWWINDOW | NOOWNERZORDER
  // Raised before the first visible change, so that a showing that fails part way is counted too.
  ++FontWindowShows;
  try {
    if (h != 0) vplat::SetWindowPos(h, vplat::HWND_TOPMOST, 0, 0, 0, 0, kFlags);
    if (f != nullptr) {
      f->SetBackColor(static_cast<COLORREF>(st.BackColorRef));
      f->Cls();
      f->SetSize(2 * MarginX + BoxW, 2 * MarginY + BoxH);
      if (!Bmp[20].Empty()) f->PaintPicture(Bmp[20], MarginX, MarginY, BoxW, BoxH, 0, 0);
    }
    StoreCurrentBox();
    UpdateAutoRedraw();
  } catch (const std::bad_alloc&) {
    // Without the memory to show the picture the window does not stay above
    // the others.
    if (h != 0) vplat::SetWindowPos(h, vplat::HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
    throw;
  }
  // Topmost was only a means of bringing the window to the front. Taking it off again lets other
  // windows cover it later.
  if (h != 0 && (vplat::GetWindowLongA(h, vplat::GWL_EXSTYLE) & vplat::WS_EX_TOPMOST) != 0)
    vplat::SetWindowPos(h, vplat::HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
}

// ---------------------------------------------------------------------------
// Text windows

void MakeLineElement() { FaceName = velmora::MakeLineElement(SymbolText, ElemHdr, ElemText, WinRec.at(CurWin)); }

// Draws the glyph on a temporary surface and copies its box into Bmp[21]. After RenderGlyph,
// MarginX and MarginY give the box's corner on that surface and BoxW and BoxH its size; a size
// below 1 means no ink and leaves Bmp[21] empty, which the caller has to check.
void CopyGlyphToBitmap() {
  CreateGlyphSurface();
  FontW = 0;
  RenderGlyph();
  Bmp[21].Release();
  if (BoxW >= 1 && BoxH >= 1) {
    const COLORREF back = static_cast<COLORREF>(BackColor) & 0xFFFFFF;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(BoxW) * BoxH, vplat::PixelFromColor(back));
    const int x0 = MarginX, y0 = MarginY, w = BoxW, h = BoxH;
    // The part of the box on the glyph surface, read in one block; beyond
    // the surface's edges the pixels read as CLR_INVALID, white.
    const int l = std::clamp<int>(x0, 0, kSurfaceW), r = std::clamp<int>(x0 + w, l, kSurfaceW);
    // The upper bound is held at or above the lower one, so a box wholly outside the surface gives
    // an empty block, not a negative size.
    const int t = std::clamp<int>(y0, 0, kSurfaceH), b = std::clamp<int>(y0 + h, t, kSurfaceH);
    const std::vector<std::uint32_t> surface = ReadGlyphSurface(l, t, r, b);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const bool on = x >= l && x < r && y >= t && y < b && !surface.empty();
        // The block starts at (l, t), so the index is relative to it: with l = 10, r = 30 and t =
        // 5, pixel (12, 6) is entry 1 * 20 + 2 = 22.
        const COLORREF c = on ? vplat::ColorFromPixel(surface[static_cast<std::size_t>(y - t) * (r - l) + (x - l)])
                              : (CLR_INVALID & 0xFFFFFF);
        if (c != back) px[static_cast<std::size_t>(y - y0) * w + (x - x0)] = vplat::PixelFromColor(c);
      }
    Bmp[21] = vforms::Picture::New(w, h, back);
    Bmp[21].SetPixels(px);
  }
  FreeGlyphSurface();
}

namespace {
bool MakeTextFontWindow();
}  // namespace

bool CreateTextFontWindow() {
  // BoxW serves as the length of a horizontal bar until the real box is known.
  BoxW = 16;
  return CreateTextFontWindowSized();
}

bool CreateTextFontWindowSized() {
  if (!FontWindowNumberFree()) return false;
  bool made = false;
  MakingWindow([&made] { made = MakeTextFontWindow(); });
  return made;
}

namespace {

// Plans first and touches the record only once the text is known to be drawable, so a blank text
// leaves the globals and the record alone. After that it fills the element, draws it into Bmp[21],
// writes the text into both lists and lets FinishFontWindow and WriteWholeWindowHeader do the
// rest.
bool MakeTextFontWindow() {
  const TextElementPlan plan = PlanTextElement(NewText, TextIsSingleByte, NewElemKind, BoxW);
  // Text that cannot draw ink is refused like an empty entry.
  if (!plan.lineGraphic && IsBlankText(plan.symbolText)) {
    vplat::Beep(3560, 500);
    return false;
  }
  // Remembered because the no-ink path below empties the whole record, and the origin was set by
  // the caller.
  const std::uint8_t origin = WinRec.at(NextWinIdx).Origin;
  // Without the heaps for its lists the window is not made: a failure for
  // memory, which MakingWindow takes back and the command's guard tells.
  if (!InitFontWindowRecord(1)) throw std::bad_alloc();
  FontWindowRecord& rec = WinRec.at(CurWin);
  FontH = 16;
  ElemText.FontSize = 16.0f;
  NewText = plan.newText;
  TextIsSingleByte = plan.singleByte;
  if (TextIsSingleByte == 1.0f) {
    FontItalic = 1;
    FontCharSet = 0.0f;
    ElemText.Italic = 1;
    ElemText.CharSet = 0;
    FaceName = std::string(kFaceTimes);
    SetTextField(ElemText.Face, kFaceTimes);
    FontH = 22;
    ElemText.FontSize = 22.0f;
  }
  SymbolText = plan.symbolText;
  NewElemKind = static_cast<std::int16_t>(plan.kind);
  SetTextField(ElemText.Text, SymbolText);
  ElemText.LineGraphic = 0;
  ElemText.OldCharSet = 0;
  if (plan.lineGraphic) {
    NewElemThickness = 1;
    BoxW = plan.boxW;
    BoxH = plan.boxH;
    MakeLineElement();
    std::vector<std::pair<POINT, POINT>> lines;
    bool lastPixel = true;
    if (SymbolText == cp932::kRoot) {
      // Neighbouring points are joined in pairs, so n points give n - 1 segments.
      for (int i = 0; i + 1 < kRootPointCount; ++i) lines.emplace_back(kRootTemplate[i], kRootTemplate[i + 1]);
      lastPixel = false;  // a polyline: the final pixel of each segment stays out
    } else if (SymbolText == cp932::kHBar) {
      // With BoxW 16 the line covers pixels 0 to 14 and the added last pixel fills 15.
      lines.emplace_back(POINT{0, 0}, POINT{BoxW - 1, 0});
    } else {
      lines.emplace_back(POINT{0, 0}, POINT{0, 15});
    }
    Bmp[21].Release();
    Bmp[21] = LinePicture(BoxW, BoxH, lines, lastPixel);
  } else {
    ElemHdr.Type = kTypeText;
    CopyGlyphToBitmap();
    if (BoxW < 1 || BoxH < 1) {
      // No ink: nothing is made, and the record is left as it was found.
      FreeFontWindowHeaps(rec);
      // The heaps are freed before this, since the assignment drops their handles.
      rec = FontWindowRecord{};
      rec.Origin = origin;
      vplat::Beep(3560, 500);
      return false;
    }
  }
  // Set before FinishFontWindow, which derives the content description and the file name from it.
  rec.TypeBits |= kTypeText;
  for (int s = 0; s < 2; ++s) {
    std::uint8_t* list = ListOf(s);
    // The text goes behind the space for the header, which WriteWholeWindowHeader fills later.
    if (list != nullptr) WriteTextBytes(ElemText, list + kElementHeaderBytes);
  }
  WinPosX = DefaultWinX;
  WinPosY = 8;
  FinishFontWindow();
  WriteWholeWindowHeader();
  return true;  // Bmp[21] keeps the picture: the fraction builder copies it
}

}  // namespace

void SubmitTextInput() {
  vforms::Form* edit = Edits[9];
  const TypedText t = PrepareTypedText(edit != nullptr ? edit->Text() : std::string());
  if (!t.accepted) {
    vplat::Beep(3560, 500);
    return;
  }
  NewText = t.text;
  TextIsSingleByte = t.singleByte;
  // Checked before CreateTextFontWindow does so again, so that nothing is written to the record of
  // a number that is not free. As that call is then not reached, the user is told only once.
  if (!FontWindowNumberFree()) return;
  MakingWindow([] {
    // Set inside MakingWindow, after its snapshot, so running out of memory takes the origin back
    // as well.
    WinRec.at(NextWinIdx).Origin = kOriginTextEntry;
    NewElemKind = kKindTyped;
    NewElemAux = 0;
    CreateTextFontWindow();
  });
}

bool CreateWindowFromWorkBitmap() {
  if (Bmp[20].Empty() || ListW < 1 || ListH < 1) return false;
  if (!FontWindowNumberFree()) {
    // The record's lists were already filled by the caller and will not become a window, so their
    // storage is released here.
    FreeFontWindowHeaps(WinRec.at(NextWinIdx));
    return false;
  }
  MarginX = MarginY = 0;
  BoxW = Int16Of(static_cast<long long>(ListW));
  BoxH = Int16Of(static_cast<long long>(ListH));
  BandW = BoxW;
  BandH = BoxH;
  Bmp[21].Release();
  Bmp[21] = vforms::Picture::New(BoxW, BoxH);
  // LayOutFontWindow paints from Bmp[21], so the rendered picture is copied there first. Both
  // pictures are released once the window shows it.
  Bmp[21].CopyFrom(Bmp[20], 0, 0, BoxW, BoxH, 0, 0);
  WinPosX = DefaultWinX;
  WinPosY = 8;
  FinishFontWindow();
  LayOutFontWindow();
  if (Forms[0] != nullptr) Forms[0]->SetMousePointer(0);
  Bmp[20].Release();
  Bmp[21].Release();
  return true;
}

}  // namespace velmora
