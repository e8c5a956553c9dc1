// One open in a process of its own, for whole-process measures of the
// import (bench/files/open_vs_djpeg.py runs it beside djpeg):
//
//   open_once FILE        starts the program on the headless desktop in a
//                         scratch current directory, opens FILE as a drop
//                         does, and ends; exit 0 when a window was made
//   open_once FILE NANOS  the same with the open's deadline NANOS of
//                         processor time; prints "made" or "refused" and the
//                         processor time of the open in nanoseconds, exit 0
//   open_once FILE --save NAME
//                         the same, then saves the window as NAME (its
//                         format from its extension) in the scratch
//                         directory as 上書き保存 does; exit 0 when both the
//                         picture and its symbol file were written
//   open_once --write DIR writes the pictures the measure opens into DIR:
//                         photo.jpg (6000 x 4000 baseline, quality 90),
//                         progressive.jpg (the same pixels, progressive),
//                         bound.jpg (5792 x 5792, the most pixels the import
//                         takes, baseline), padded.jpg (6001 x 4000
//                         baseline: rows of a width of no multiple of four
//                         pixels, which a BMP file pads) and tiny.jpg (8 x 8)
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/files/started_program.h"
#include "correction/capture.h"
#include "files/files.h"
#include "ground/state.h"
#include "platform/core/cputime.h"
#include "platform/core/paths.h"
#include "tests/platform/imgconv/codec_files.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

bool WriteAll(const fs::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

int WritePictures(const fs::path& dir) {
  fs::create_directories(dir);
  const testimg::Rgb photo = testimg::GrainyPhoto(6000, 4000);
  bool ok = WriteAll(dir / "photo.jpg", testimg::MakeJpeg(photo, testimg::JpegKind::Baseline, 90)) &&
            WriteAll(dir / "progressive.jpg", testimg::MakeJpeg(photo, testimg::JpegKind::Progressive, 90)) &&
            WriteAll(dir / "bound.jpg", testimg::MakeJpeg(testimg::GrainyPhoto(5792, 5792), testimg::JpegKind::Baseline, 90)) &&
            WriteAll(dir / "padded.jpg", testimg::MakeJpeg(testimg::GrainyPhoto(6001, 4000), testimg::JpegKind::Baseline, 90)) &&
            WriteAll(dir / "tiny.jpg", testimg::MakeJpeg(testimg::GrainyPhoto(8, 8), testimg::JpegKind::Baseline, 90));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return WritePictures(argv[2]);
  const bool save = argc == 4 && std::strcmp(argv[2], "--save") == 0;
  if (argc != 2 && argc != 3 && !save) {
    std::fprintf(stderr, "usage: open_once FILE [DEADLINE_NANOS] | open_once FILE --save NAME | open_once --write DIR\n");
    return 2;
  }
  const fs::path file = fs::absolute(argv[1]);
  const fs::path dir = fs::temp_directory_path() / ("velmora-open-once-" + std::to_string(::getpid()));
  benchfiles::StartProgramIn(dir);
  if (argc == 3) files::OpenDeadlineNanos = std::stoll(argv[2]);
  const std::int16_t first = NextWinIdx;
  OpenFile = vplat::ToProgramPath(file.string());
  const std::int64_t start = vplat::ThreadCpuNanos();
  files::OpenSymbolOrImage();
  const std::int64_t used = vplat::ThreadCpuNanos() - start;
  const bool made = NextWinIdx == first + 1;
  if (argc == 3) std::printf("%s %lld\n", made ? "made" : "refused", static_cast<long long>(used));
  bool saved = false;
  if (save && made) {
    const std::size_t slot = static_cast<std::size_t>(SourceFileCount);
    SourceFiles.at(slot) = vplat::ToProgramPath((dir / argv[3]).string());
    WinRec[static_cast<std::size_t>(first)].SourceSlot = static_cast<std::uint8_t>(slot);
    CurWin = first;
    CaptureWindowBitmapToSave();
    files::SaveFontWindow();
    std::error_code ec;
    saved = fs::is_regular_file(dir / argv[3], ec) &&
            fs::is_regular_file(fs::path(dir / argv[3]).replace_extension(".SYM"), ec);
  }
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(dir, ec);
  // The process ends here as the program's would, without tearing its
  // windows down one by one.
  std::fflush(stdout);
  _exit(save ? (saved ? 0 : 1) : made || argc == 3 ? 0 : 1);
}
