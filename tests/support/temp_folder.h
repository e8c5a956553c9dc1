// A fresh folder in the temporary folder (TMPDIR, else /tmp), named by a
// prefix and a unique ending, for one owner: removed with all it holds when
// the owner goes, a test that fails or returns early included.
#pragma once
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace testtmp {

// Makes the folder `prefix` + six unique characters; throws when it cannot.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::filesystem::filesystem_error("cannot make a temporary folder", tmpl,
                                            std::error_code(errno, std::generic_category()));
  return tmpl;
}

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // A name inside the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testtmp
