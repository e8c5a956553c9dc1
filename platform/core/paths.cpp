#include "platform/core/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/core/cp932.h"

namespace vplat {
namespace {

// Splits at "\" and "/" that are not trail bytes. `absolute` tells whether the
// name starts with a separator; empty components (doubled separators) are dropped.
std::vector<std::string> SplitCp932(std::string_view s, bool& absolute, bool& trailing) {
  std::vector<std::string> parts;
  std::string cur;
  absolute = false;
  trailing = false;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c) && i + 1 < s.size()) {
      cur.append(s.substr(i, 2));
      trailing = false;
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      if (i == 0) absolute = true;
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      trailing = true;
    } else {
      cur += static_cast<char>(c);
      trailing = false;
    }
    ++i;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` equal to `name` ignoring ASCII case (the first by sorted
// name), or "" when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::string best;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (EqualNoCase(n, name) && (best.empty() || n < best)) best.assign(n);
  }
  ::closedir(d);
  return best;
}

std::string& ProgramDirOverride() {
  static std::string s;
  return s;
}

}  // namespace

std::string ToUtf8Path(std::string_view cp932Path) {
  bool absolute, trailing;
  auto parts = SplitCp932(cp932Path, absolute, trailing);
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += Cp932ToUtf8(parts[i]);
  }
  if (trailing && !parts.empty()) out += '/';
  return out;
}

std::string ToDiskPath(std::string_view cp932Path) {
  // A name that stands on disk as it is written is its own disk path: one
  // look for the whole instead of one for each of its components.
  if (std::string whole = ToUtf8Path(cp932Path); !whole.empty() && Exists(whole)) return whole;
  bool absolute, trailing;
  auto parts = SplitCp932(cp932Path, absolute, trailing);
  std::string out = absolute ? "/" : "";
  bool resolving = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string comp = Cp932ToUtf8(parts[i]);
    std::string dir = out;
    if (!out.empty() && out.back() != '/') out += '/';
    if (resolving && comp != "." && comp != ".." && !Exists(out + comp)) {
      std::string found = FindNoCase(dir.empty() ? "." : dir, comp);
      if (!found.empty())
        comp = found;
      else
        resolving = false;
    }
    out += comp;
  }
  if (trailing && !parts.empty()) out += '/';
  return out;
}

bool StartsWithDrive(std::string_view p) {
  const char c = p.empty() ? '\0' : p[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && p.size() >= 2 && p[1] == ':' && (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

std::string ToProgramPath(std::string_view diskPath) {
  std::string s = Utf8ToCp932(diskPath);
  // After conversion, a "/" byte can only be a separator ("/" is never a trail byte).
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string ProgramDir() {
  if (!ProgramDirOverride().empty()) return ProgramDirOverride();
  static const std::string real = [] {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string(".");
    std::string p(buf, static_cast<std::size_t>(n));
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    if (slash == 0) return std::string("/");
    return p.substr(0, slash);
  }();
  return real;
}

void SetProgramDir(std::string diskPath) {
  while (diskPath.size() > 1 && diskPath.back() == '/') diskPath.pop_back();
  ProgramDirOverride() = std::move(diskPath);
}

}  // namespace vplat
