// Small helpers shared by the fuzz targets.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Inputs that feed several files are parts joined by this separator (seeds
// are written that way; the fuzzer learns the separator from them).
inline constexpr std::string_view kPartSeparator = "|FZ|";

inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), data ? size : 0);
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = all.find(kPartSeparator);
    parts.emplace_back(all.substr(0, at));
    if (at == std::string_view::npos) break;
    all.remove_prefix(at + kPartSeparator.size());
  }
  return parts;
}

// One private directory for the whole process, removed at its end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora_fuzz_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

inline void WriteBytes(const std::string& diskPath, std::string_view bytes) {
  FILE* f = std::fopen(diskPath.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace fuzz
