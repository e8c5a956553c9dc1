// Form descriptions from outside: parsed, or refused with a line and a
// message; what parses keeps its numbers in range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/forms/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
  vforms::DescriptionError e;
  auto d = vforms::ParseFormDescription(text, &e);
  if (!d) {
    if (e.message.empty()) std::abort();
    return 0;
  }
  auto sane = [](const vforms::FontSpec& f) { return f.points > 0 && f.points <= 1000; };
  if (!sane(d->font)) std::abort();
  for (const auto& c : d->controls)
    if (c.font && !sane(*c.font)) std::abort();
  return 0;
}
