// CP932 and UTF-8 text from outside through every conversion: nothing reads
// past the text, and what converts one way converts back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string s(reinterpret_cast<const char*>(data), data ? size : 0);
  using namespace vplat;
  std::string utf8 = Cp932ToUtf8(s);
  std::string back = Utf8ToCp932(utf8);
  // Text that came from CP932 goes through UTF-8 and back unchanged.
  if (Utf8ToCp932(Cp932ToUtf8(back)) != back) std::abort();
  Utf8ToCp932(s);
  std::size_t n = CharCount(s);
  std::vector<std::string> chars = SplitChars(s);
  if (chars.size() != n) std::abort();
  std::size_t total = 0;
  for (const auto& c : chars) total += c.size();
  if (total != s.size()) std::abort();
  Mid(s, n / 2 + 1, 3);
  Left(s, n / 3);
  Right(s, n / 4);
  if (!chars.empty()) CodeToChar(CharCode(chars.front()));
  ToHalfWidth(ToFullWidth(s));
  ToFullWidth(ToHalfWidth(s));
  return 0;
}
