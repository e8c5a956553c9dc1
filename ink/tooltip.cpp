// The tooltip box: a one-line hint in a small framed box.
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"

namespace velmora {

using namespace vplat;

// Sizes a small box to its text, draws frame and text, then moves it into place and shows it;
// text, box index and position must be set beforehand.
std::string TipText;
std::int16_t TipPicIdx;
std::int16_t CopyX, CopyY;

void ShowTooltip() {
  vforms::Form* box = Pictures.at(TipPicIdx);
  if (box == nullptr || !box->Exists()) return;
  const int w = TipText.empty() ? 0 : box->TextWidth(TipText);
  const int h = TipText.empty() ? 0 : box->TextHeight(TipText);
  // A text of 60 by 12 gives a box of 70 by 20, framed from 0,0 to 69,19.
  const int W = w + 10, H = h + 8;
  box->Cls();
  vplat::SetWindowPos(box->hWnd(), 0, 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER);
  box->LineBox(0, 0, W - 1, H - 1, 0x000000);
  if (!TipText.empty()) {
    box->SetForeColor(0x000000);
    box->PrintAt(4, 4, TipText);
  }
  vplat::MoveWindow(box->hWnd(), CopyX, CopyY, W, H, TRUE);
  vplat::ShowWindow(box->hWnd(), SW_SHOW);
}

}  // namespace velmora
