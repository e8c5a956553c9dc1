// Helpers shared by the forms layer's sources (not for users of the layer).
#pragma once
#include <string>
#include <string_view>

#include "platform/core/cp932.h"
#include "platform/core/errors.h"

namespace vforms::detail {

// Raises the program's run-time error `number`.
[[noreturn]] inline void RaiseError(int number) { vplat::Raise(number); }

// ASCII upper case (CP932 lead and trail bytes are left alone).
inline std::string Upper(std::string_view s) {
  std::string r(s);
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (vplat::IsLeadByte(c)) {
      ++i;  // skip the trail byte of a double-byte character
      continue;
    }
    if (c >= 'a' && c <= 'z') r[i] = static_cast<char>(c - 32);
  }
  return r;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

}  // namespace vforms::detail
