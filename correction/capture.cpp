// The capture of a font window's picture (capture.h).
#include "correction/capture.h"

#include <algorithm>
#include <vector>

#include "fontwin/render_state.h"
#include "ground/state.h"
#include "platform/desktop/surface.h"
#include "platform/forms/form.h"

namespace velmora {

std::int32_t CapW = 0, CapH = 0;

void CaptureWindowBitmap() {
  MarginX = 0;
  MarginY = 0;
  Bmp[18].Release();
  CapW = 0;
  CapH = 0;
  vforms::Form* f = Forms.at(static_cast<std::size_t>(CurWin));
  if (!f || !f->Exists()) return;
  const int w = f->Width();
  const int h = f->Height();
  if (w < 1 || h < 1) return;
  CapW = w;
  CapH = h;
  Bmp[18] = vforms::Picture::New(w, h, 0xFFFFFF);
  // Every font window keeps what was drawn on it in its persistent image,
  // whatever its AutoRedraw setting, so the capture never reads the screen:
  // a window lying over this one cannot leave its pixels in the capture.
  const vplat::Surface* img = f->Image();
  if (!img || img->width < 1 || img->height < 1) return;
  // A persistent image of the window's own size is the picture as it is;
  // only one of another size is cut or padded with white first.
  if (img->width == w && img->height == h) {
    Bmp[18].SetPixels(img->px);
    return;
  }
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x00FFFFFF);
  const int cw = std::min(w, img->width);
  const int ch = std::min(h, img->height);
  for (int y = 0; y < ch; ++y)
    std::copy_n(img->px.begin() + static_cast<std::ptrdiff_t>(y) * img->width, cw,
                px.begin() + static_cast<std::ptrdiff_t>(y) * w);
  Bmp[18].SetPixels(px);
}

void CaptureWindowBitmapToSave() {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(CurWin));
  const vplat::Surface* img = f && f->Exists() ? f->Image() : nullptr;
  if (!img || img->width != f->Width() || img->height != f->Height() || img->width < 1 || img->height < 1) {
    CaptureWindowBitmap();
    return;
  }
  MarginX = 0;
  MarginY = 0;
  Bmp[18].Release();
  CapW = img->width;
  CapH = img->height;
  Bmp[18] = vforms::Picture::OfWindowImage(f->hWnd(), CapW, CapH);
}

}  // namespace velmora
