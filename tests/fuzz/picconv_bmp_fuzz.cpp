// The image library's BMP decoder on arbitrary file bytes.
#include "tests/fuzz/picconv_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::DecodePicture(picconv::DecodeBmp, data, size);
}
