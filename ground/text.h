// The program's own texts are written in UTF-8 in the source and used as code
// page 932 bytes at run time, as every text of the program is.
#pragma once
#include <string>
#include <string_view>

#include "platform/core/cp932.h"

namespace velmora {

// The CP932 bytes of a UTF-8 literal.
inline std::string J(std::string_view utf8) { return vplat::Utf8ToCp932(utf8); }

}  // namespace velmora
