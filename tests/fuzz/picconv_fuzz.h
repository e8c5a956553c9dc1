// The image library's decoders on arbitrary file bytes: each returns a
// picture of consistent size or one of its failure values.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/imgconv/internal.h"

namespace fuzz {

inline int DecodePicture(picconv::Status (*decode)(const picconv::Bytes&, picconv::Picture&),
                         const std::uint8_t* data, std::size_t size) {
  picconv::Bytes file(data, data + size);
  picconv::Picture pic;
  picconv::Status s = decode(file, pic);
  if (s == picconv::kOk) {
    if (pic.width < 1 || pic.height < 1 || pic.stride != pic.RowBytes() ||
        pic.bgr.size() != pic.stride * static_cast<std::size_t>(pic.height))
      std::abort();
  } else if (!PicconvIsFailure(s)) {
    std::abort();
  }
  return 0;
}

}  // namespace fuzz
