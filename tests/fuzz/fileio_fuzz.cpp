// The file run-time on arbitrary file bytes: numbered files opened for
// sequential input (Line Input to the end), binary access (Get of numbers and
// fixed-length texts at positions the input chooses) and random access
// (records of a length the input chooses). Every failure is one of the
// run-time errors, raised as such.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/errors.h"
#include "platform/core/fileio.h"
#include "platform/core/paths.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vplat;

namespace {

// Runs a statement; a run-time error is an answer, anything else a fault.
template <class F>
bool Try(F&& f) {
  try {
    f();
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string disk = fuzz::Scratch().Path() + "/in.dat";
  static const std::string name = ToProgramPath(disk);
  std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  fuzz::WriteBytes(disk, bytes);

  // The first line as a wildcard pattern over the scratch directory, which
  // also holds a file of a long name (many ways for stars to match it).
  static const bool named = [] {
    fuzz::WriteBytes(fuzz::Scratch().Path() + "/" + std::string(48, 'a') + ".dat", "");
    return true;
  }();
  (void)named;
  const std::string pattern(bytes.substr(0, std::min(bytes.find('\n'), std::size_t{64})));
  Dir(ToProgramPath(fuzz::Scratch().Path()) + "\\" + pattern);

  // Line Input to the end of the file.
  int fn = FreeFile();
  Open(name, OpenMode::Input, fn);
  std::size_t lines = 0;
  while (!Eof(fn) && lines <= size) {
    std::string line;
    if (!Try([&] { line = LineInput(fn); })) break;
    if (line.size() > size) std::abort();
    ++lines;
  }
  Try([&] { LineInput(fn); });  // at the end: error 62
  Close(fn);

  // Binary Gets driven by the bytes themselves: each byte picks a type, the
  // next ones a position near the end or anywhere.
  Open(name, OpenMode::Binary, fn, OpenAccess::Read);
  const long long length = Lof(fn);
  for (std::size_t i = 0; i + 2 < size && i < 64; i += 3) {
    long long pos = (data[i + 1] | (data[i + 2] << 8)) % (length + 3) + (data[i] & 0x80 ? 0 : -1);
    switch (data[i] % 5) {
      case 0: { std::int16_t v; Try([&] { Get(fn, pos, v); }); break; }
      case 1: { std::int32_t v; Try([&] { Get(fn, pos, v); }); break; }
      case 2: { double v; Try([&] { Get(fn, pos, v); }); break; }
      case 3: { char text[17]; Try([&] { Get(fn, pos, text, 1 + data[i] % 16); }); break; }
      default: Try([&] { Seek(fn, pos); }); break;
    }
  }
  Close(fn);

  // Random records of the length the first byte gives.
  int recordLength = size ? 1 + data[0] % 200 : 8;
  Open(name, OpenMode::Random, fn, OpenAccess::Read, recordLength);
  std::string record(static_cast<std::size_t>(recordLength), '\0');
  for (long long r = 1; r <= 1 + length / recordLength; ++r) Try([&] { Get(fn, r, record.data(), record.size()); });
  Try([&] { Get(fn, 0, record.data(), record.size()); });
  Close(fn);
  return 0;
}
