// Menu descriptions from outside: parsed, or refused with a line and a
// message, in time and stack depth bounded by the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/forms/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
  vforms::DescriptionError e;
  auto m = vforms::ParseMenuDescription(text, &e);
  if (!m && e.message.empty()) std::abort();
  return 0;
}
