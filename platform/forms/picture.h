// Picture objects: bitmaps of the graphics layer held by the forms layer
// (the program's `Bmp` slots). A picture owns its bitmap handle until it is
// released or handed over (to the clipboard, say).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/fileio.h"
#include "platform/core/wintypes.h"

namespace vforms {

class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  Picture(Picture&& o) noexcept;
  Picture& operator=(Picture&& o) noexcept;

  // A new picture of w x h pixels at screen depth, white (or `fill`).
  // Sizes below 1 or above 32767 are run-time error 5.
  static Picture New(int w, int h, COLORREF fill = 0xFFFFFF);
  // Loads a BMP file (CP932 path). A missing file is run-time error 53,
  // anything that is not a readable BMP run-time error 481 (invalid picture).
  static Picture Load(const std::string& path);
  // Takes over an existing bitmap handle.
  static Picture FromHandle(HBITMAP h);
  // The w x h picture of window `hwnd`'s persistent image, taken when it is
  // used rather than now: Save writes the image's rows as they are then,
  // with no copy of the whole picture; anything else that uses the picture
  // takes its own bitmap of the image first. An image of another size than
  // w x h then, or none, gives the white picture with what the image has at
  // its top left, as a capture of it would.
  static Picture OfWindowImage(HWND hwnd, int w, int h);

  bool Empty() const { return handle_ == 0 && viewOf_ == 0; }
  HBITMAP Handle() const;
  // Gives the handle away (the picture becomes empty and deletes nothing).
  HBITMAP Detach();
  // Deletes the bitmap; nothing when empty.
  void Release();

  int Width() const;
  int Height() const;
  COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
  void SetPixel(int x, int y, COLORREF c);
  // All pixels, top row first, 0x00RRGGBB (empty when the picture is empty).
  std::vector<std::uint32_t> Pixels() const;
  void SetPixels(const std::vector<std::uint32_t>& px);  // same size as Pixels()
  // Copies a w x h block of `src` from (sx, sy) to (x, y), unscaled.
  void CopyFrom(const Picture& src, int x, int y, int w, int h, int sx, int sy);

  // Writes the picture as a 24-bit BMP (CP932 path), through a temporary
  // file beside it made afresh (vplat::CreateWorkFile). False when the file
  // cannot be written, or when what stands at the name is neither a regular
  // file nor a link; nothing is left half-written under that name.
  bool Save(const std::string& path) const;
  // Writes the picture as a 24-bit BMP to the work file `path` (CP932), made
  // afresh by vplat::CreateWorkFile. False when the file cannot be made, with
  // why in `fault`, or cannot be written (`fault` None); nothing is left under
  // the name then.
  bool SaveWorkFile(const std::string& path, vplat::WorkFileFault* fault = nullptr) const;
  // The same BMP bytes written to the open descriptor `fd` from where it
  // stands; false when a write fails.
  bool WriteBmp(int fd) const;

 private:
  // Makes the bitmap of a picture of a window's image.
  void Take() const;
  mutable HBITMAP handle_ = 0;
  // A picture of a window's image not yet taken: the window and the size.
  mutable HWND viewOf_ = 0;
  int viewW_ = 0, viewH_ = 0;
};

// The program's names for the same operations.
inline Picture LoadPicture(const std::string& path) { return Picture::Load(path); }
inline bool SavePicture(const Picture& p, const std::string& path) { return p.Save(path); }

// CP932 path with '\' to the UTF-8 path on disk; a drive ("C:") in front is
// dropped (vplat::StartsWithDrive; "a:b.png" stays a name).
std::string DiskPathOf(const std::string& cp932Path);

}  // namespace vforms
