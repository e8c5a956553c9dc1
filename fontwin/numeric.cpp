/*
 * Raises the overflow error when an Int16Of range check fails, NaN included.
 */
#include "fontwin/numeric.h"

#include "platform/core/errors.h"

namespace velmora {

void RaiseOverflow() { vplat::Raise(vplat::err::kOverflow); }

}  // namespace velmora
