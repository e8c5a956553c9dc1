#include "platform/core/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <map>

namespace vplat {
namespace {

// An iconv descriptor opened once per thread and direction, for every
// conversion of that thread: opening one costs far more than converting a
// short text, and text is converted a character at a time where fonts shape
// it. Closed when the thread ends.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (Open()) iconv_close(cd_);
  }
  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts with iconv, replacing what cannot be converted by '?'.
// `fromUtf8` tells how to step over an undecodable position: one UTF-8
// sequence, else one CP932 character (or a lone byte). Every conversion
// starts from the descriptor's initial state, whatever the one before met.
// `replaced`, when given, is set when anything was replaced.
std::string Convert(const Converter& conv, std::string_view in, bool fromUtf8, bool* replaced = nullptr) {
  if (!conv.Open()) return std::string(in);
  iconv_t cd = conv.Get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(in.size() * 2 + 4);
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[256];
  while (inLeft > 0) {
    char* outp = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one character (or byte) and go on.
    size_t skip = 1;
    if (fromUtf8) {
      unsigned char c = static_cast<unsigned char>(*inp);
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (skip > inLeft) skip = inLeft;
    } else if (IsLeadByte(*inp) && inLeft >= 2) {
      auto t = static_cast<unsigned char>(inp[1]);
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) skip = 2;
    }
    out += '?';
    if (replaced) *replaced = true;
    inp += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // What a stateful encoding still owes to return to its initial state.
  char* outp = buf;
  size_t outLeft = sizeof buf;
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<size_t>(-1))
    out.append(buf, static_cast<size_t>(outp - buf));
  return out;
}

std::string Utf8Of(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// Full-width katakana (and punctuation) for half-width 0xA1..0xDF.
constexpr char16_t kKanaFull[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

struct WidthTables {
  std::string wide[256];                     // half-width byte -> full-width bytes
  std::map<std::string, std::string> voiced;  // two half-width bytes -> one full-width char
  std::map<std::string, std::string> narrow;  // full-width char -> half-width bytes
};

const WidthTables& Tables() {
  static const WidthTables t = [] {
    WidthTables w;
    auto cp = [](char32_t u) { return Utf8ToCp932(Utf8Of(u)); };
    w.wide[0x20] = cp(0x3000);
    for (int c = 0x21; c <= 0x7E; ++c) w.wide[c] = cp(0xFF01 + (c - 0x21));
    w.wide[static_cast<unsigned char>('"')] = cp(0x201D);
    w.wide[static_cast<unsigned char>('\'')] = cp(0x2019);
    w.wide[static_cast<unsigned char>('\\')] = cp(0xFFE5);
    w.wide[static_cast<unsigned char>('~')] = cp(0xFFE3);
    for (int c = 0xA1; c <= 0xDF; ++c) w.wide[c] = cp(kKanaFull[c - 0xA1]);
    for (int c = 0x20; c <= 0xDF; ++c)
      if (!w.wide[c].empty()) w.narrow[w.wide[c]] = std::string(1, static_cast<char>(c));
    // Voiced (0xDE) and semi-voiced (0xDF) marks after a kana.
    for (int c = 0xB3; c <= 0xCE; ++c) {
      char16_t base = kKanaFull[c - 0xA1];
      bool ka = (base >= 0x30AB && base <= 0x30C8);  // カ..ト take the voiced mark
      bool ha = (c >= 0xCA && c <= 0xCE);            // ハ..ホ take both
      if (c == 0xB3) {                               // ウ + ゛ = ヴ
        std::string full = cp(0x30F4);
        w.voiced[std::string{static_cast<char>(c), '\xDE'}] = full;
        w.narrow[full] = std::string{static_cast<char>(c), '\xDE'};
      }
      if (ka || ha) {
        std::string full = cp(base + 1);
        w.voiced[std::string{static_cast<char>(c), '\xDE'}] = full;
        w.narrow[full] = std::string{static_cast<char>(c), '\xDE'};
      }
      if (ha) {
        std::string full = cp(base + 2);
        w.voiced[std::string{static_cast<char>(c), '\xDF'}] = full;
        w.narrow[full] = std::string{static_cast<char>(c), '\xDF'};
      }
    }
    return w;
  }();
  return t;
}

std::size_t CharLenAt(std::string_view s, std::size_t i) {
  return (IsLeadByte(s[i]) && i + 1 < s.size()) ? 2 : 1;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  thread_local const Converter conv("UTF-8", "CP932");
  return Convert(conv, cp932, false);
}

std::string Utf8ToCp932(std::string_view utf8) {
  bool lossy = false;
  return Utf8ToCp932(utf8, lossy);
}

std::string Utf8ToCp932(std::string_view utf8, bool& lossy) {
  thread_local const Converter conv("CP932", "UTF-8");
  lossy = false;
  return Convert(conv, utf8, true, &lossy);
}

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += CharLenAt(s, i)) ++n;
  return n;
}

std::vector<std::string> SplitChars(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLenAt(s, i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string Mid(std::string_view s, std::size_t start, std::size_t count) {
  std::string out;
  std::size_t idx = 1;
  for (std::size_t i = 0; i < s.size() && count > 0;) {
    std::size_t n = CharLenAt(s, i);
    if (idx >= start) {
      out.append(s.substr(i, n));
      --count;
    }
    ++idx;
    i += n;
  }
  return out;
}

std::string Left(std::string_view s, std::size_t count) { return Mid(s, 1, count); }

std::string Right(std::string_view s, std::size_t count) {
  std::size_t n = CharCount(s);
  return count >= n ? std::string(s) : Mid(s, n - count + 1);
}

unsigned CharCode(std::string_view s) {
  if (s.empty()) return 0;
  auto b0 = static_cast<unsigned char>(s[0]);
  if (CharLenAt(s, 0) == 2) return b0 * 256u + static_cast<unsigned char>(s[1]);
  return b0;
}

std::string CodeToChar(unsigned code) {
  if (code > 0xFF) return std::string{static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code));
}

std::string ToFullWidth(std::string_view s) {
  const WidthTables& t = Tables();
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLenAt(s, i);
    auto c = static_cast<unsigned char>(s[i]);
    if (n == 1 && i + 1 < s.size()) {
      auto v = t.voiced.find(std::string(s.substr(i, 2)));
      if (v != t.voiced.end()) {
        out += v->second;
        i += 2;
        continue;
      }
    }
    if (n == 1 && !t.wide[c].empty())
      out += t.wide[c];
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string ToHalfWidth(std::string_view s) {
  const WidthTables& t = Tables();
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLenAt(s, i);
    std::string ch(s.substr(i, n));
    auto it = n == 2 ? t.narrow.find(ch) : t.narrow.end();
    out += it != t.narrow.end() ? it->second : ch;
    i += n;
  }
  return out;
}

}  // namespace vplat
