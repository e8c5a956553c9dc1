// The capture of a font window's picture, shared by the correction dialog,
// the font-window menu's save, save-as and copy commands and saving.
#pragma once
#include <cstdint>

namespace velmora {

// Size of the last capture Bmp[18].
extern std::int32_t CapW, CapH;

// Copies the whole picture of font window CurWin (margins included) into
// Bmp[18] and sets CapW, CapH; MarginX and MarginY become 0. The picture is
// read from the window's kept image, so windows covering it on the screen
// never get into the capture. A window that does not exist leaves Bmp[18]
// empty and CapW = CapH = 0.
void CaptureWindowBitmap();

// The same capture for a save, which writes Bmp[18] out straight away: a
// window whose kept image is of the window's size is taken as that image,
// whose rows the save writes as they are then, so that no second copy of a
// large picture is held; anything else that uses Bmp[18] first gets its copy.
void CaptureWindowBitmapToSave();

}  // namespace velmora
