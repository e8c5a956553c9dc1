// The grid-paper backgrounds of the main form and the drawing window
// (program.h).
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "shell/program.h"

namespace velmora {

namespace {

constexpr int kGrid = 32;
constexpr COLORREF kGridColor = 0x808080;
constexpr int kStatusBand = 20;
constexpr int kPanelWidth = 216;

// The paper and the horizontal lines begin at left, the vertical lines at firstX. The two differ
// for the drawing window, where a line at column 0 would only mark the window's edge.
void DrawGrid(vforms::Form* f, int left, int firstX) {
  const int w = f->ScaleWidth();
  const int h = f->ScaleHeight();
  vforms::Picture& paper = BackgroundPicture();
  // The paper goes down first, or it would cover the lines; with no paper loaded the lines are
  // drawn alone.
  if (!paper.Empty() && w > 0 && h - kStatusBand > 0) f->PaintPicture(paper, left, 0, w, h - kStatusBand, 0, 0);
  f->SetForeColor(kGridColor);
  const int bottom = h - kStatusBand;
  // A client height of 120 gives bottom 100 and lines at 32, 64 and 96, leaving the lowest 20 rows
  // free.
  for (int y = kGrid; y <= bottom; y += kGrid) f->Line(left, y, w, y, kGridColor);
  for (int x = firstX; x <= w; x += kGrid) f->Line(x, 0, x, bottom, kGridColor);
}

}  // namespace

void DrawMainBackground() {
  if (vforms::Form* f = Forms[kMainForm]; f && f->Exists()) DrawGrid(f, kPanelWidth, kPanelWidth);
}

void ResetDrawingWindow() {
  StrokeLen = 0;
  StrokeDone = 0;
  StrokeLenUp = 0;
  DrawDrawingBackground();
}

void DrawDrawingBackground() {
  if (vforms::Form* f = Forms[kDrawWin]; f && f->Exists()) DrawGrid(f, 0, kGrid);
}

}  // namespace velmora
