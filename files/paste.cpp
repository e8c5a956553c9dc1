// The clipboard bitmap as a picture for a new font window: read as 24-bit
// rows into ImageRows and written as the 24-bit BMP work file.
#include <cstring>
#include <new>
#include <string>

#include "files/files.h"
#include "files/image.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "ground/workfiles.h"
#include "platform/core/eventlog.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/forms/clipboard.h"
#include "platform/gdi/gdi32.h"

namespace velmora::files {

namespace {

// Set once the work file is being made anew for the pasted picture.
bool workFileBegun = false;

void ReadClipboardBitmap() {
  PasteReady = 0;
  const HWND main = FormHwnd[kMainForm];
  if (ClipFormat != static_cast<std::int32_t>(vforms::CF_BITMAP) || !vforms::OpenClipboard(main)) return;
  struct Closer {
    ~Closer() { vforms::CloseClipboard(); }
  } closer;
  const auto bitmap = static_cast<HBITMAP>(vforms::GetClipboardData(vforms::CF_BITMAP));
  if (bitmap == 0) return;
  const int n = vplat::GetObjectA(bitmap, 0, nullptr);
  if (n < static_cast<int>(sizeof(vplat::BITMAP))) return;
  std::vector<std::uint8_t> description(static_cast<std::size_t>(n) + 1, 0);
  if (vplat::GetObjectA(bitmap, n, description.data()) == 0) return;
  vplat::BITMAP bm;
  std::memcpy(&bm, description.data(), sizeof bm);
  const int w = bm.bmWidth, h = bm.bmHeight;
  // The window made of it is the window of an imported picture, priced by
  // the import's rule; a larger bitmap is not pasted, as none that cannot be
  // read is.
  if (!ImportFitsMemory(w, h)) {
    vplat::LoggedEvent e;
    e.title = "clipboard bitmap refused";
    e.text = "a bitmap of " + std::to_string(w) + " x " + std::to_string(h) + " pixels " + kNeedsMoreMemory;
    vplat::LogEvent(std::move(e));
    return;
  }

  // The whole picture as 24-bit bottom-up rows.
  const std::size_t stride = Stride24(w);
  vplat::BITMAPINFO& info = BmpInfo[10];
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(h));
  std::vector<std::uint8_t> bottomUp(stride * static_cast<std::size_t>(h), 0);
  const HDC windowDc = vplat::GetWindowDC(main);
  const HDC mem = vplat::CreateCompatibleDC(windowDc);
  const int lines =
      mem != 0 ? vplat::GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), bottomUp.data(), &info, vplat::DIB_RGB_COLORS)
               : 0;
  if (mem != 0) vplat::DeleteDC(mem);
  if (windowDc != 0) vplat::ReleaseDC(main, windowDc);
  if (lines != h) return;

  // The work file: 54 header bytes and the rows. One that cannot be made is
  // told, and nothing is pasted.
  workFileBegun = true;
  FilePath = TempBmpFile;
  BmpInfoIdx = 10;
  vplat::WorkFileFault fault = vplat::WorkFileFault::None;
  if (!BeginBmpFile(&fault)) {
    TellWorkFileNotWritten(TempBmpFile, fault);
    return;
  }
  vplat::RtlMoveMemory(BmpPixelPtr, bottomUp.data(), static_cast<DWORD>(bottomUp.size()));
  EndBmpFile();

  // The rows turned top row first in place, so that the picture is held once.
  ImageRowSet rows;
  rows.width = w;
  rows.height = h;
  rows.stride = stride;
  rows.bytes = std::move(bottomUp);
  ReverseRows(rows);
  ImageRows = std::move(rows);
  PasteReady = -1;
}

}  // namespace

void PasteClipboardBitmap() {
  workFileBegun = false;
  try {
    ReadClipboardBitmap();
  } catch (const std::bad_alloc&) {
    // No memory for the picture or its work file: nothing is pasted, no
    // part of the work file stays, and the user is told so.
    ImageRows = ImageRowSet{};
    PasteReady = 0;
    EndBmpFile();
    if (workFileBegun && vplat::FileExists(TempBmpFile)) vplat::DeleteFileA(TempBmpFile.c_str());
    TellNoMemory();
  }
}

}  // namespace velmora::files
