// Selecting an element by a press on the window copy, dragging it with the
// preview window 4 following the pointer, the shift of the list to the
// origin, and the rendering step that follows every change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "correction/capture.h"
#include "correction/dialog.h"
#include "correction/internal.h"
#include "correction/rules.h"
#include "fontwin/layout.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"

namespace velmora::correction {

// The selection lives in these globals between calls. A press fills them from the initial list. A
// drag or an accepted field value then changes that list at SelPtr0, and RerenderCorrectedWindow
// either copies the rendered list back over it or restores BeforeChange.
std::string SelChr;
std::int16_t EditMode = 1;
// Byte offsets of the selected element's header, SelPtr0 into the initial list and SelPtr1 into
// the current one. A selection sets both to the same value, so the two lists must keep the same
// layout.
std::int32_t SelPtr0 = 0, SelPtr1 = 0;
bool SelectionValid = false;
// Measured from the copy's client origin with the margins included, unlike element positions,
// which start inside the margins.
std::int16_t RootZoneX = 0, RootZoneY = 0;
// Screen coordinates of the selected box; the right and bottom edges are inclusive.
std::int32_t DragL = 0, DragT = 0, DragR = 0, DragB = 0;
std::int16_t DragMoved = 0;
HWND FocusEditHwnd = 0;
std::int16_t EditW = 0, EditH = 0;
std::int16_t MinW = 8, MaxW = 400, MinH = 8, MaxH = 250, MinThick = 1, MaxThick = 3;
std::string MinWText, MaxWText, MinHText, MaxHText, MinThickText, MaxThickText;
// Input of NormalizeElementPositions, to be set before each call.
std::uint8_t* NormListPtr = nullptr;
std::int32_t RenderCount = 0;
ListSnapshot BeforeChange;

namespace {

constexpr COLORREF kCoverGrey = 0xD0D0D0;  // RGB(208, 208, 208)

// The screen position of the copy's client origin (it has no border).
POINT CopyOrigin() {
  POINT o{0, 0};
  vplat::ClientToScreen(FormHwnd.at(CurWin), &o);
  return o;
}

void HidePreview() {
  if (vforms::Form* pv = Win(kMarkerWin)) pv->Hide();
}

void SetRanges(bool image) {
  const ValueRanges r = RangesFor(EditMode, SelChr, image);
  MinW = r.minW;
  MaxW = r.maxW;
  MinH = r.minH;
  MaxH = r.maxH;
  MinThick = r.minThick;
  MaxThick = r.maxThick;
  MinWText = vplat::NumText(MinW);
  MaxWText = vplat::NumText(MaxW);
  MinHText = vplat::NumText(MinH);
  MaxHText = vplat::NumText(MaxH);
  MinThickText = vplat::NumText(MinThick);
  MaxThickText = vplat::NumText(MaxThick);
}

// The selected element's header (and text payload) from the current list.
void ReadSelectedElement() {
  const std::uint8_t* cur = CurrentList();
  // Without a current list, ElemHdr and ElemText keep their earlier values.
  if (cur == nullptr) return;
  ElemHdr = ReadHeaderBytes(cur + SelPtr1);
  if (ElemHdr.Type == kTypeText) ElemText = ReadTextBytes(cur + SelPtr1 + kElementHeaderBytes);
}

// A font size as the field shows it: rounded, ties to even.
std::string SizeText(float size) {
  // In the default rounding mode 12.5 gives 12 and 13.5 gives 14.
  const double v = std::nearbyint(static_cast<double>(size));
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
  // "0".
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return "0";
  return vplat::NumText(static_cast<long long>(std::fabs(v)));
}

}  // namespace

void SelectElementAtCursor() {
  HidePreview();
  POINT p{};
  vplat::GetCursorPos(&p);
  const FontWindowRecord& rec = WinRec.at(CurWin);
  MarginX = rec.States[1].InsetX;
  MarginY = rec.States[1].InsetY;
  const std::vector<ElementBox> boxes = ListBoxes(InitialList(), ListSize(), rec.ElementCount);
  if (boxes.empty()) return;
  const POINT o = CopyOrigin();
  const bool first = FirstSelect == 1.0f;
  // Boxes are relative to the content, so the client origin and margin come off the pointer:
  // screen x 500 with origin 300 and margin 12 tests x 188.
  const int hit = HitTest(boxes, p.x - o.x - MarginX, p.y - o.y - MarginY, first);
  if (hit < 0) return;
  const ElementBox& b = boxes[static_cast<std::size_t>(hit)];
  ElemHdr = b.header;
  if (b.header.Type == kTypeText) ElemText = ReadTextBytes(InitialList() + b.offset + kElementHeaderBytes);
  // A lone root leaves the zone values as they were; ShowElementPreview does not use them when the
  // window has one element.
  if (b.root && boxes.size() > 1) {
    const int z = RootZone(b.right - b.left + 1, b.bottom - b.top + 1);
    RootZoneX = static_cast<std::int16_t>(MarginX + b.left + z);
    RootZoneY = static_cast<std::int16_t>(MarginY + b.top + 2);
  }

  const bool image = b.header.Type == kTypeBitmap;
  SelChr = b.text;
  EditMode = static_cast<std::int16_t>(EditModeFor(image, SelChr));
  SelPtr0 = SelPtr1 = static_cast<std::int32_t>(b.offset);
  SelectionValid = true;
  // Needs SelChr and EditMode of the new selection, since RangesFor chooses the limits by them.
  SetRanges(image);
  FocusEditHwnd = EditHwnd[3];
  if (Edits[5] != nullptr) Edits[5]->SetFontSize(14);
  DragL = o.x + MarginX + b.left;
  DragT = o.y + MarginY + b.top;
  DragR = o.x + MarginX + b.right;
  DragB = o.y + MarginY + b.bottom;

  DrawElementSelection();
  // Replaces the header taken from the initial list with the one in the current list, which the
  // fields and the drag then use.
  LoadSelectedElement();
  // The first selection only lays out the dialog; dragging starts with later presses.
  if (first) {
    LayoutCorrectionDialog();
    return;
  }
  vforms::Form& d = *Forms.at(kDialogWin);
  d.SetForeColor(kCoverGrey);
  d.SetFillColor(kCoverGrey);
  d.LineBox(PanelX + 308, PanelY + 128, PanelX + 359, PanelY + 148, kCoverGrey, true, kCoverGrey);
  DragSelectedElement();
}

void LoadSelectedElement() {
  ReadSelectedElement();
  if (Edits[5] != nullptr) Edits[5]->Hide();
  FillEditFields();
}

void FillEditFields() {
  // In mode 1 field 3 holds the font size; in other modes fields 3 and 4 hold width and height.
  if (EditMode == 1) {
    if (Edits[3] != nullptr) Edits[3]->SetText(SizeText(ElemText.FontSize));
  } else {
    EditW = ElemHdr.W;
    EditH = ElemHdr.H;
    if (Edits[3] != nullptr) Edits[3]->SetText(vplat::NumText(EditW));
    if (Edits[4] != nullptr) Edits[4]->SetText(vplat::NumText(EditH));
  }
  if (SelChr == cp932::kRoot && Edits[5] != nullptr) Edits[5]->SetText(vplat::NumText(ElemHdr.Thickness));
}

void ShowElementPreview() {
  vforms::Form* pv = Win(kMarkerWin);
  if (pv == nullptr) return;
  const WindowState& st = WinRec.at(CurWin).States[1];
  const int mx = st.InsetX, my = st.InsetY;
  // At least one pixel each way, so a header with a zero or negative size still gives a valid
  // picture.
  const int w = std::max<int>(ElemHdr.W, 1), h = std::max<int>(ElemHdr.H, 1);
  pv->SetSize(w, h);
  pv->Cls();
  // The element's pixels from the capture (what the copy shows); a square
  // root among other elements only with its hot zone, the handle the user
  // took it by. A lone root shows its whole box.
  const bool zoneOnly = SelChr == cp932::kRoot && WinRec.at(CurWin).ElementCount > 1;
  vforms::Picture pic = vforms::Picture::New(w, h, pv->BackColor());
  std::vector<std::uint32_t> px = pic.Pixels();
  const std::vector<std::uint32_t> src = Bmp[18].Pixels();
  // An empty capture counts as 0 by 0, so the bounds test below skips every pixel and src is never
  // indexed.
  const int cw = Bmp[18].Empty() ? 0 : Bmp[18].Width(), ch = Bmp[18].Empty() ? 0 : Bmp[18].Height();
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int sx = mx + ElemHdr.X + i, sy = my + ElemHdr.Y + j;
      if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) continue;
      // Only pixels beyond both limits are dropped, which leaves an L shape: the columns up to
      // RootZoneX and the rows up to RootZoneY.
      if (zoneOnly && sx > RootZoneX && sy > RootZoneY) continue;
      px[static_cast<std::size_t>(j) * w + i] = src[static_cast<std::size_t>(sy) * cw + sx];
    }
  pic.SetPixels(px);
  pv->PaintPicture(pic, 0, 0);
  pv->Move(DragL, DragT);
  pv->Show();
}

void DragSelectedElement() {
  ShowElementPreview();
  vforms::Form* pv = Win(kMarkerWin);
  POINT prev{};
  vplat::GetCursorPos(&prev);
  DragMoved = 0;
  const int w = ElemHdr.W, h = ElemHdr.H;
  // The body runs before the button is tested, so even a very short press gets one pointer
  // reading.
  do {
    vforms::DoEventsAndRest();
    POINT p{};
    vplat::GetCursorPos(&p);
    if (p.x != prev.x || p.y != prev.y) {
      // Moving by differences keeps the point where the user took the element under the pointer.
      DragL += p.x - prev.x;
      DragR += p.x - prev.x;
      DragT += p.y - prev.y;
      DragB += p.y - prev.y;
      if (pv != nullptr) pv->Move(DragL, DragT, w + 2, h + 2);
      prev = p;
      DragMoved = 1;
    }
  } while (LeftButtonDown() && !vforms::ProgramEnded());
  // A press without movement leaves the list untouched and renders nothing. Moving away and back
  // still counts as a move.
  if (DragMoved == 0) {
    HidePreview();
    LayoutCorrectionDialog();
    return;
  }
  const POINT o = CopyOrigin();
  // Reverses the sum made at selection: DragL 350 with origin 300 and margin 12 gives X 38.
  const long long x = static_cast<long long>(DragL) - o.x - MarginX;
  const long long y = static_cast<long long>(DragT) - o.y - MarginY;
  std::uint8_t* init = InitialList();
  // Header positions are 16-bit; a value outside that range would change in the casts below, so
  // the drop is abandoned before anything is written.
  if (init == nullptr || x < -32768 || x > 32767 || y < -32768 || y > 32767) {
    HidePreview();
    LayoutCorrectionDialog();
    return;
  }
  // Must precede the first write to the list, or a failed rendering would restore the changed
  // state.
  BeforeChange.Take();
  ElemHdr.X = static_cast<std::int16_t>(x);
  ElemHdr.Y = static_cast<std::int16_t>(y);
  WriteHeaderBytes(ElemHdr, init + SelPtr0);
  NormListPtr = init;
  NormalizeElementPositions();
  RerenderCorrectedWindow();
}

void NormalizeElementPositions() {
  const ListExtent e = NormalizePositions(NormListPtr, ListSize(), WinRec.at(CurWin).ElementCount);
  // Reset even when normalizing fails, because the early return below skips only the extent and
  // the header.
  ScaleX = ScaleY = 1.0f;
  if (!e.ok) return;
  ListW = e.w;
  ListH = e.h;
  // This is the header NormalizePositions returns as last, not necessarily the selected one;
  // RerenderCorrectedWindow reads the selected element again afterwards.
  ElemHdr = e.last;
}

void CopyCurrentToOriginalList() {
  std::uint8_t* init = InitialList();
  const std::uint8_t* cur = CurrentList();
  // Both blocks must hold ListSize() bytes; nothing is copied when either is null or both are the
  // same block.
  if (init != nullptr && cur != nullptr && init != cur) std::memmove(init, cur, ListSize());
}

void RerenderCorrectedWindow() {
  HidePreview();
  LoadWindowColors();
  UseWinColors = 1;
  const bool drawn = RenderFontWindowUnscaled();
  // Counts attempts, including those that drew nothing.
  ++RenderCount;
  if (!drawn) {
    // Nothing could be drawn from the change: it is taken back, and the copy
    // keeps the picture it shows.
    UseWinColors = 0;
    // The lists go back before the element is read again, so the fields show the values from
    // before the change.
    BeforeChange.Restore();
    vplat::Beep(3560, 500);
    ReadSelectedElement();
    FillEditFields();
    LayoutCorrectionDialog();
    return;
  }
  ShowFontWindowBitmap();
  // The next change starts from the initial list, so it has to take over what the rendering left
  // in the current one.
  CopyCurrentToOriginalList();
  UseWinColors = 0;
  StoreBox(WinRec.at(CurWin).States[0], MarginX, MarginY, BoxW, BoxH);
  // Follows the showing of the new bitmap, because the next drag preview takes its pixels from
  // this capture.
  CaptureWindowBitmap();
  ReadSelectedElement();
  FillEditFields();
  LayoutCorrectionDialog();
}

}  // namespace velmora::correction
