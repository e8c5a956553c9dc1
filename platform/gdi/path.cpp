// File names given to the graphics calls: CP932 with backslashes.
#include <iconv.h>

#include <string>

#include "platform/gdi/dibformat.h"

namespace vplat::gdi {

std::string DiskPath(const char* name) {
  // Backslashes are separators only where they are not the second byte of
  // a double-byte character.
  std::string in;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
    if (lead && p[1]) {
      in += static_cast<char>(*p);
      in += static_cast<char>(*++p);
    } else {
      in += *p == '\\' ? '/' : static_cast<char>(*p);
    }
  }
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out(in.size() * 3 + 4, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return in;
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace vplat::gdi
