// File names given to the graphics calls: CP932 with backslashes, looked up
// on disk as the kernel services do (case-insensitive fallback).
#include "platform/core/paths.h"
#include "platform/gdi/dibformat.h"

namespace vplat::gdi {

std::string DiskPath(const char* name) { return ToDiskPath(name); }

}  // namespace vplat::gdi
