// Rendering a font window of 10 elements (characters, a root, a bar and an
// image) through the whole driver, once with the capture through the BMP
// work file and once with the picture kept in memory. Prints the median of
// each and their ratio, which is what the work file costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"
#include "platform/gdi/gdi32.h"

using namespace velmora;

namespace {

// Window 15: seven characters, a root, a bar and a 40 x 30 image.
void MakeWindow() {
  ResetState();
  ResetRenderState();
  NextWinIdx = 15;
  TempBmpFile = "wkkk&oo1&.bmp";
  std::vector<CharBoxInput> boxes = {{"y", 0, 10, 20, 30},  {"=", 22, 10, 20, 30}, {"a", 44, 10, 20, 30},
                                     {"x", 66, 10, 20, 30}, {"+", 88, 10, 20, 30}, {"b", 110, 10, 20, 30},
                                     {"\x82\xA0", 132, 10, 30, 30},
                                     {std::string(cp932::kRoot), 165, 0, 60, 40},
                                     {std::string(cp932::kHBar), 0, 45, 225, 8}};
  BuildFontWindowFromBoxes(boxes);
  // Append an image element to both lists: a new record of 10 elements.
  FontWindowRecord& rec = WinRec[15];
  const int pw = 40, ph = 30;
  const int imageLen = static_cast<int>(BitmapElementLength(pw, ph));
  std::vector<std::uint8_t> list(ListBytesOf(rec, 0), ListBytesOf(rec, 0) + rec.ListBytes);
  std::vector<std::uint8_t> image(imageLen);
  ElementHeader h{};
  h.Type = kTypeBitmap;
  h.Length = imageLen;
  h.X = 230;
  h.Y = 5;
  h.W = 50;
  h.H = 40;
  h.Kind = kKindImageFile;
  WriteHeaderBytes(h, image.data());
  BitmapElement b{};
  b.Width = pw;
  b.Height = ph;
  WriteBitmapHeadBytes(b, image.data() + kElementHeaderBytes);
  for (int i = 0; i < pw * ph * 3; ++i) image[kBitmapPixelOffset + i] = static_cast<std::uint8_t>(i * 7);
  list.insert(list.end(), image.begin(), image.end());
  FreeFontWindowHeaps(rec);
  rec.ElementCount = 10;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.TypeBits = kTypeText | kTypeBitmap;
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(list.size()), 0);
    const DWORD block = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(list.size()));
    rec.States[s].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[s].ListData = static_cast<std::int32_t>(block);
    std::memcpy(ListBytesOf(rec, s), list.data(), list.size());
  }
  CurWin = 15;
}

void Render(benchmark::State& state, bool throughFile) {
  MakeWindow();
  WorkFileCapture = throughFile;
  for (auto _ : state) {
    if (!RenderFontWindowUnscaled()) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(Bmp[20].Handle());
  }
  WorkFileCapture = true;
  FreeFontWindowHeaps(WinRec[15]);
}

void BM_RenderWithWorkFile(benchmark::State& s) { Render(s, true); }
void BM_RenderInMemory(benchmark::State& s) { Render(s, false); }
BENCHMARK(BM_RenderWithWorkFile)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_RenderInMemory)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Remembers the medians to print their ratio at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/fontwin_bench_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  std::filesystem::current_path(dir);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double withFile = reporter.medians["BM_RenderWithWorkFile"];
  const double inMemory = reporter.medians["BM_RenderInMemory"];
  if (withFile > 0 && inMemory > 0)
    std::printf("median with work file %.1f us, in memory %.1f us, ratio %.2f\n", withFile, inMemory,
                withFile / inMemory);
  benchmark::Shutdown();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
