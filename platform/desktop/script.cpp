#include "platform/desktop/backend_internal.h"
namespace vplat::detail {
void ScriptPump() {}
}
