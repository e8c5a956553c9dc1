#include "fontwin/numeric.h"

#if __has_include("platform/core/errors.h")
#include "platform/core/errors.h"
#define VELMORA_FONTWIN_HAVE_ERRORS 1
#else
#include <stdexcept>
#endif

namespace velmora {

void RaiseOverflow() {
#ifdef VELMORA_FONTWIN_HAVE_ERRORS
  vplat::Raise(6);
#else
  throw std::overflow_error("overflow (run-time error 6)");
#endif
}

}  // namespace velmora
