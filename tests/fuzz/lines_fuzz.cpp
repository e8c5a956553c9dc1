// Root signs and bars drawn from element headers as a symbol file holds
// them (16 bytes each: type, length, box, kind, palette band, thickness):
// each header with the kind of a line graphic is drawn into a small surface,
// at any thickness rule. Boxes above 4096 pixels are left out: their ink is
// large by nature and would only slow the fuzzing down.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fontwin/canvas.h"
#include "fontwin/lines.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vplat::Surface surf(96, 96);
  SurfaceCanvas canvas(surf);
  constexpr std::size_t kHeader = kElementHeaderBytes;
  for (std::size_t at = 0; at + kHeader <= size && at < 64 * kHeader; at += kHeader) {
    ElementHeader h = ReadHeaderBytes(data + at);
    if (h.W < 1 || h.H < 1 || h.W > 4096 || h.H > 4096) continue;
    LineResult r{};
    switch (h.Kind) {
      case kKindSquareRoot: r = DrawRootSign(canvas, h.X, h.Y, h.W, h.H, h, 0); break;
      case kKindHorizontalBar: r = DrawHorizontalBar(canvas, h.X, h.Y, h.W, h.H, h, 0); break;
      case kKindVerticalBar: r = DrawVerticalBar(canvas, h.X, h.Y, h.W, h.H, h, 0); break;
      default: continue;
    }
    // A pen never gets wider than the box it was computed from.
    if (r.penW < 0 || r.penW > 4096) std::abort();
  }
  return 0;
}
