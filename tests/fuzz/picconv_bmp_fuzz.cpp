// The image library's BMP decoder on arbitrary file bytes, and its read of a
// BMP file (which takes the rows of a plain 24-bit file straight from the
// file, mapped with their padding, and hands any other to the decoder):
// both give the same picture, or both fail.

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/picconv_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DecodePicture(picconv::DecodeBmp, data, size);
  static const std::string path = fuzz::Scratch().Path() + "/input.bmp";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  picconv::Picture fromFile, fromBytes;
  const picconv::Status read = picconv::ReadBmpFile(path.c_str(), fromFile);
  const picconv::Status decoded = picconv::DecodeBmp(picconv::Bytes(data, data + size), fromBytes);
  std::remove(path.c_str());
  if (read != picconv::kOk && !PicconvIsFailure(read)) std::abort();
  if ((read == picconv::kOk) != (decoded == picconv::kOk)) std::abort();
  if (read != picconv::kOk) return 0;
  if (fromFile.width != fromBytes.width || fromFile.height != fromBytes.height ||
      fromFile.stride < fromFile.RowBytes() ||
      fromFile.bgr.size() != fromFile.stride * static_cast<std::size_t>(fromFile.height))
    std::abort();
  // The rows compare one by one: those of a file mapped lie in the file's
  // order, padded as they are there.
  const std::size_t rowBytes = fromFile.RowBytes();
  for (int y = 0; y < fromFile.height; ++y)
    if (std::memcmp(fromFile.Row(y), fromBytes.Row(y), rowBytes) != 0) std::abort();
  return 0;
}
