#include "platform/desktop/backend.h"
#include "platform/desktop/backend_internal.h"
namespace vplat {
namespace detail {
void BackendScreenChanged(const RECT&) {}
void BackendPump() {}
void BackendWarpPointer(int, int) {}
void BackendCursorChanged(unsigned) {}
}  // namespace detail
}  // namespace vplat
