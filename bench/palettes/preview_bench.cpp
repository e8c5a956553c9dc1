// The hover preview of one extended symbol in the started program on the
// headless desktop: the entry copied out to WK.SYM, loaded into the scratch
// record by the program's symbol-file loader, drawn at full size in the popup
// and shown (goal: under 16 ms, one frame). Its parts are measured on their
// own too: the copy (with the load refused) and the popup drawn from the
// entry's record.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "palettes/palettes.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// The program started in a current directory holding the extended-symbol files.
void Start() {
  static const ShellSeams installed = Seams();
  const fs::path bin = vplat::ProgramDir();
  g_dir = fs::temp_directory_path() / ("velmora-palettes-bench-" + std::to_string(::getpid()));
  fs::remove_all(g_dir);
  fs::create_directories(g_dir);
  for (const char* f : {"拡張R4.BMP", "拡張記号インデックス", "拡張記号ライブラリ"})
    fs::copy_file(bin / fs::u8path(f), g_dir / fs::u8path(f));
  fs::current_path(g_dir);
  vplat::ResetDesktop();
  vforms::ResetForms();
  vforms::ResetEvents();
  vforms::SetUnattended(true);
  vforms::SetProgramEndHandler([] {});
  ResetState();
  ResetRenderState();
  Seams() = installed;
  palettes::InstallIntoShell();
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  WorkFileDir = vplat::ToProgramPath(g_dir.string()) + "\\";  // WK.SYM beside the copies
  Forms[kExtPalette]->Show();
  Forms[kExtPalette]->Move(100, 500);
  FormIdx = kExtPalette;
}

void Cell(int k) {
  HoverCell = static_cast<std::int16_t>(k);
  CellX = static_cast<std::int16_t>(48 + 74 * (k % 8));
  CellY = 48;
}

// The read calls a hover makes, on average (counted by the file layer).
void CountReads(benchmark::State& state, std::uint64_t before) {
  state.counters["reads"] = benchmark::Counter(static_cast<double>(vplat::ReadCallsMade() - before),
                                               benchmark::Counter::kAvgIterations);
}

void BM_HoverPreview(benchmark::State& state) {
  Start();
  int k = 0;
  const std::uint64_t reads = vplat::ReadCallsMade();
  for (auto _ : state) {
    Cell(k++ % 64);  // every entry of the library in turn
    PreviewExtendedSymbol();
    if (!Forms[kPopupWin]->Visible()) state.SkipWithError("no popup");
  }
  CountReads(state, reads);
}
BENCHMARK(BM_HoverPreview)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The hover of an entry that asks for the most drawing the entry check lets
// through: 210 characters "W" of the preview's largest size, 1000 (goal: well
// under a second; the library's own entries take milliseconds).
void BM_HoverPreviewOfTheHeaviestEntry(benchmark::State& state) {
  Start();
  std::vector<std::uint8_t> list;
  constexpr int kCount = 210;
  for (int i = 0; i < kCount; ++i) {
    std::uint8_t e[kTextElementLength] = {};
    ElementHeader h{};
    h.Type = kTypeText;
    h.Length = kTextElementLength;
    h.W = 100;
    h.H = 100;
    WriteHeaderBytes(h, e);
    TextElement t{};
    SetTextField(t.Text, "W");
    t.FontSize = 1000.0f;
    SetTextField(t.Face, "Times New Roman");
    WriteTextBytes(t, e + kElementHeaderBytes);
    list.insert(list.end(), e, e + sizeof e);
  }
  FontWindowRecord rec{};
  rec.TypeBits = kTypeText;
  rec.ElementCount = kCount;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.Version = 1;
  rec.States[0].ContentW = 1000;
  rec.States[0].ContentH = 700;
  std::vector<std::uint8_t> entry(kFontWindowRecordBytes);
  WriteRecordBytes(rec, entry.data());
  entry.insert(entry.end(), list.begin(), list.end());
  if (!CheckSymbolBytes(entry.data(), entry.size())) {
    state.SkipWithError("the entry check refuses the entry");
    return;
  }
  std::ofstream(g_dir / "heavy.lib", std::ios::binary)
      .write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
  ExtLibFile = vplat::ToProgramPath((g_dir / "heavy.lib").string());
  ExtIndex[0] = ExtSymbolIndexEntry{0, static_cast<std::int32_t>(entry.size())};
  for (auto _ : state) {
    Cell(0);
    PreviewExtendedSymbol();
    if (!Forms[kPopupWin]->Visible()) state.SkipWithError("no popup");
  }
}
BENCHMARK(BM_HoverPreviewOfTheHeaviestEntry)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_PreviewCopy(benchmark::State& state) {
  Start();
  const auto loader = Seams().LoadSymbolFile;
  const auto bytesLoader = Seams().LoadSymbolBytes;
  Seams().LoadSymbolFile = [] { FailFlag = 1; };
  Seams().LoadSymbolBytes = [](const std::uint8_t*, std::size_t) { FailFlag = 1; };
  int k = 0;
  const std::uint64_t reads = vplat::ReadCallsMade();
  for (auto _ : state) {
    Cell(k++ % 24);
    PreviewExtendedSymbol();
  }
  CountReads(state, reads);
  Seams().LoadSymbolFile = loader;
  Seams().LoadSymbolBytes = bytesLoader;
}
BENCHMARK(BM_PreviewCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PreviewDraw(benchmark::State& state) {
  Start();
  std::ifstream f(g_dir / fs::u8path("拡張記号ライブラリ"), std::ios::binary);
  const std::vector<std::uint8_t> lib((std::istreambuf_iterator<char>(f)), {});
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int c = k++ % 24;
    Cell(c);
    FontWindowRecord& rec = WinRec[kWorkRecord];
    const ExtSymbolIndexEntry e = ExtIndex[static_cast<std::size_t>(c)];
    ReadRecordBytes(lib.data() + e.offset, static_cast<std::size_t>(e.length), rec);
    GiveElementLists(rec, lib.data() + e.offset + kFontWindowRecordBytes, static_cast<std::size_t>(rec.ListBytes));
    CurWin = kWorkRecord;
    state.ResumeTiming();
    ShowPreviewPopup(rec.States[0].ContentW, rec.States[0].ContentH);
    state.PauseTiming();
    CurWin = kFirstFontWin;
    FreeFontWindowHeaps(rec);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PreviewDraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("VELMORA_DISPLAY", "headless", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(g_dir, ec);
  return 0;
}
