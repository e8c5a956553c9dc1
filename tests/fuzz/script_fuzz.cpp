// Test scripts from outside: parsed into steps, or refused with the line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), data ? size : 0);
  vplat::Script s;
  std::string error;
  if (!vplat::Script::Parse(text, s, error) && error.rfind("line ", 0) != 0) std::abort();
  return 0;
}
