// A fresh temporary directory per test, made the current directory while the
// test runs and removed afterwards.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

class TempDir {
 public:
  TempDir() {
    path_ = testtmp::MakeTempFolder("vplat_core_").string();
    // Saved before the switch so the destructor can return there. The current directory belongs to
    // the whole process, so two live instances must end in reverse order.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    // The error_code overloads report failure without throwing, which would end the program from a
    // destructor.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& bytes) const {
    // The temporary stream closes at the semicolon, so the bytes are readable on return.
    std::ofstream(path_ + "/" + rel, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(path_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
  std::filesystem::path old_;
};
