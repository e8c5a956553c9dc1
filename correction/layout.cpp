// The window copy and the layout of the dialog window 8 around it: the panel
// picture, the fields, labels and buttons for the selected element, the blue
// frame round the copy and the red frame round the selected element.
#include <algorithm>
#include <initializer_list>

#include "correction/capture.h"
#include "correction/dialog.h"
#include "correction/internal.h"
#include "correction/rules.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/text.h"
#include "platform/core/numbers.h"
#include "platform/desktop/surface.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"

namespace velmora::correction {

// Pixel positions inside the dialog's client area: the panel's top-left corner and the window
// copy's. LayoutCorrectionDialog sets all four; Place and FrameWindowCopy only read them, so a
// layout has to run first.
std::int16_t PanelX = 0, PanelY = 0, CopyX = 0, CopyY = 0;

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kBlue = 0xFF0000;  // RGB(0, 0, 255)
constexpr COLORREF kRed = 0x0000FF;   // RGB(255, 0, 0)

// On and off runs of the styled one-pixel pens, along the major axis.
constexpr std::initializer_list<int> kDashDot = {9, 6, 3, 6};
constexpr std::initializer_list<int> kDotted = {3, 3};

// Reduces pos to one period and takes off run after run, flipping between on and off. With
// kDashDot (period 24), pos 16 loses 9 and then 6, leaving 1, which falls inside the third run of
// 3, so the pixel is drawn; pos 24 starts again at the first dash.
bool PatternOn(std::initializer_list<int> pattern, long long pos) {
  int period = 0;
  for (int v : pattern) period += v;
  int r = static_cast<int>(pos % period);
  bool on = true;
  for (int v : pattern) {
    if (r < v) return on;
    r -= v;
    on = !on;
  }
  return true;
}

// A polyline in a styled one-pixel pen, drawn into the form's kept picture
// and shown from there, so it comes back whenever the window is uncovered.
// As a device-context polyline draws it, the pattern runs on from segment to
// segment, the gaps keep what lies below and the last point is left out.
void StyledPolyline(vforms::Form& f, std::initializer_list<POINT> pts, std::initializer_list<int> pattern,
                    COLORREF colour) {
  vplat::Surface* s = f.Image();
  if (s == nullptr || pts.size() < 2) return;
  const std::uint32_t ink = vplat::PixelFromColor(colour);
  // Counts pixels over the whole polyline and is not reset per segment, which is what carries the
  // pattern round a corner.
  long long pos = 0;
  // Starts inside out, so that it stays empty when no pixel is drawn and the test before
  // InvalidateRect fails.
  RECT dirty{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
  const POINT* a = pts.begin();
  for (const POINT* b = a + 1; b != pts.end(); ++a, ++b) {
    const long long dx = static_cast<long long>(b->x) - a->x, dy = static_cast<long long>(b->y) - a->y;
    // One step per pixel along the longer axis. A segment of zero length has no steps, so the
    // divisions by steps below are never reached with 0.
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    for (long long k = 0; k < steps; ++k, ++pos) {
      if (!PatternOn(pattern, pos)) continue;
      const int x = static_cast<int>(a->x + (dx * k) / steps);
      const int y = static_cast<int>(a->y + (dy * k) / steps);
      // A clipped pixel still advances pos, so the pattern of the visible part does not depend on
      // where the surface ends.
      if (!s->Contains(x, y)) continue;
      s->At(x, y) = ink;
      dirty.left = std::min<LONG>(dirty.left, x);
      dirty.top = std::min<LONG>(dirty.top, y);
      dirty.right = std::max<LONG>(dirty.right, x + 1);
      dirty.bottom = std::max<LONG>(dirty.bottom, y + 1);
    }
  }
  if (dirty.right > dirty.left) vplat::InvalidateRect(f.hWnd(), &dirty, FALSE);
}

// Turns a place relative to the panel into client coordinates; PanelX and PanelY must already hold
// the values of the current layout.
void Place(vforms::Form* f, POINT p) {
  if (f != nullptr && f->Exists()) f->Move(PanelX + p.x, PanelY + p.y);
}
void Hide(vforms::Form* f) {
  if (f != nullptr && f->Exists()) f->Hide();
}
void Show(vforms::Form* f) {
  if (f != nullptr && f->Exists()) f->Show();
}

}  // namespace

// Creates the form that stands for window CurWin, enters it in Forms and FormHwnd, and hangs it
// under the parent form. The position 0, 0 is provisional: LayoutCorrectionDialog moves the copy
// to CopyX, CopyY. An empty capture still gives a form of at least 1 by 1 pixel.
void LoadWindowCopy() {
  vforms::Form* f = vforms::Form::Load("FORM10");
  Forms.at(CurWin) = f;
  FormHwnd.at(CurWin) = f->hWnd();
  vplat::SetParent(f->hWnd(), FormHwnd.at(ParentForm));
  f->SetBackColor(static_cast<COLORREF>(WinRec.at(CurWin).States[1].BackColorRef) & 0xFFFFFF);
  f->Move(0, 0, std::max(CapW, 1), std::max(CapH, 1));
  if (!Bmp[18].Empty()) f->PaintPicture(Bmp[18], 0, 0);
}

// Sizes first, then drawing, then controls: the client width fixes PanelX and CopyX, and all later
// places build on them. For example, PanelW 440 and CapW 500 give a client width of 540, PanelX 50
// and CopyX 20.
void LayoutCorrectionDialog() {
  EventCode = 0;
  vforms::Form& d = *Forms.at(kDialogWin);
  vforms::Form* copy = Win(CurWin);
  const int gap = LayoutGap(TallestElemH);
  const int clientW = DialogClientWidth(PanelW, CapW);
  PanelX = static_cast<std::int16_t>(CentredOffset(clientW, PanelW));
  PanelY = static_cast<std::int16_t>(CapH + gap);
  // The difference between the outer and the scale size is added so that the client area itself
  // gets the computed size, with 20 pixels left below the panel.
  d.SetSize(clientW + d.Width() - d.ScaleWidth(), PanelH + PanelY + 20 + d.Height() - d.ScaleHeight());
  d.Cls();
  const vforms::Picture& panel = ResPicture(1);
  if (!panel.Empty()) d.PaintPicture(panel, PanelX, PanelY, PanelW, PanelH, 0, 0);
  d.LineBox(PanelX, PanelY + 1, PanelX + PanelW - 1, PanelY + PanelH - 3, kGrey);

  CopyX = static_cast<std::int16_t>(CentredOffset(clientW, CapW));
  // The copy is centred in the strip above the panel. That strip is CapH plus a gap of at least
  // 60, so at least 30 pixels stay free above and below, enough for the frame 15 pixels outside
  // the copy.
  CopyY = static_cast<std::int16_t>(CentredOffset(PanelY, CapH));
  if (copy != nullptr) copy->Move(CopyX, CopyY);

  const bool hasRoot = WinRec.at(CurWin).RootCount != 0;
  const PanelPlaces p = PanelPlacesFor(EditMode, hasRoot);
  // The fields and labels of both modes are hidden first, because an earlier layout may have shown
  // those of the other mode.
  for (vforms::Form* f : {Edits[3], Edits[4], Win(kLabelWin), Win(kLabelWin + 1), Win(kLabelWin + 2)}) Hide(f);
  if (EditMode == 1) {
    Place(Edits[3], p.edit3);
    Place(Win(kLabelWin), p.label1400);
    Show(Edits[3]);
    Show(Win(kLabelWin));
  } else {
    Place(Edits[3], p.edit3);
    Place(Edits[4], p.edit4);
    Place(Win(kLabelWin + 1), p.label1401);
    Place(Win(kLabelWin + 2), p.label1402);
    for (vforms::Form* f : {Edits[3], Edits[4], Win(kLabelWin + 1), Win(kLabelWin + 2)}) Show(f);
  }

  Hide(Buttons[3]);
  Hide(Buttons[7]);
  d.SetForeColor(kBlack);
  if (hasRoot) {
    d.PrintAt(PanelX + kRootHintX, PanelY + PanelH - 18, J("√ 記号は左上隅をクリックします。"));
    d.Line(PanelX + kRootLineLeft, PanelY + PanelH - 5, PanelX + kRootLineRight, PanelY + PanelH - 5, kBlack);
  }
  Place(Buttons[3], p.button3);
  Place(Buttons[7], p.button6);
  Show(Buttons[3]);
  Show(Buttons[7]);

  if (SelChr == cp932::kRoot) {
    Place(Edits[5], kEdit5Place);
    if (Edits[5] != nullptr) Edits[5]->SetText(vplat::NumText(ElemHdr.Thickness));
    Show(Edits[5]);
    d.PrintAt(PanelX + kThickCaptionPlace.x, PanelY + kThickCaptionPlace.y, J("線の太さ"));
  }

  // Centring on the screen uses the outer size, so it has to come after SetSize.
  d.Move(vplat::RoundAway((ScreenW - d.Width()) / 2.0), vplat::RoundAway((ScreenH - d.Height()) / 2.0));
  FrameWindowCopy();
  DrawElementSelection();
  if (FirstSelect == 1.0f) {
    d.Show();
    Show(copy);
  }
  // Gives the focus back to the field that had it, since the fields were hidden and shown again
  // above. The test against 0 keeps an unset focus handle from matching an empty EditHwnd slot.
  for (int e = 3; e <= 5; ++e)
    if (FocusEditHwnd != 0 && FocusEditHwnd == EditHwnd[static_cast<std::size_t>(e)]) {
      Edits[static_cast<std::size_t>(e)]->SetFocus();
      break;
    }
}

// Draws the frame as two halves starting at opposite corners. Each polyline leaves out its last
// point, which is the first point of the other, so the outline closes without drawing a corner
// twice; the pattern starts afresh in each half.
void FrameWindowCopy() {
  vforms::Form* copy = Win(CurWin);
  if (copy == nullptr) return;
  vforms::Form& d = *Forms.at(kDialogWin);
  const int l = CopyX - 15, t = CopyY - 15;
  const int r = CopyX + copy->Width() + 15, b = CopyY + copy->Height() + 15;
  StyledPolyline(d, {POINT{l, t}, POINT{r, t}, POINT{r, b}}, kDashDot, kBlue);
  StyledPolyline(d, {POINT{r, b}, POINT{l, b}, POINT{l, t}}, kDashDot, kBlue);
}

// Repaints the captured picture before drawing, which removes the red frame of an earlier
// selection; the dotted pen alone would leave it standing. Without a valid selection the copy
// therefore ends up with no frame, though MarginX and MarginY are still updated.
void DrawElementSelection() {
  vforms::Form* copy = Win(CurWin);
  if (copy == nullptr) return;
  if (!Bmp[18].Empty()) copy->PaintPicture(Bmp[18], 0, 0);
  const FontWindowRecord& rec = WinRec.at(CurWin);
  MarginX = rec.States[1].InsetX;
  MarginY = rec.States[1].InsetY;
  const std::uint8_t* cur = CurrentList();
  if (!SelectionValid || cur == nullptr) return;
  // The header is read again from the current list, so the frame follows a changed position or
  // size.
  ElemHdr = ReadHeaderBytes(cur + SelPtr1);
  // The frame runs one pixel outside the element. With MarginX 4, X 10 and W 20 the element covers
  // columns 14 to 33, and the frame lies at 13 and 34.
  const int l = MarginX + ElemHdr.X - 1, t = MarginY + ElemHdr.Y - 1;
  const int r = MarginX + ElemHdr.X + ElemHdr.W, b = MarginY + ElemHdr.Y + ElemHdr.H;
  StyledPolyline(*copy, {POINT{l, t}, POINT{r, t}, POINT{r, b}}, kDotted, kRed);
  StyledPolyline(*copy, {POINT{r, b}, POINT{l, b}, POINT{l, t}}, kDotted, kRed);
}

}  // namespace velmora::correction
