// Costs of the kernel services the program uses in its inner loops: heap
// blocks, checked copies in the 32-bit address space, CP932 conversion and
// path lookup.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"

using namespace vplat;

// One element-list heap per font window: create, allocate, free, destroy,
// with `range(0)` other windows' heaps alive.
static void BM_HeapLifecycle(benchmark::State& state) {
  std::vector<HANDLE> live;
  for (int i = 0; i < state.range(0); ++i) {
    HANDLE h = HeapCreate(0, 93, 0);
    HeapAlloc(h, HEAP_ZERO_MEMORY, 93);
    live.push_back(h);
  }
  for (auto _ : state) {
    HANDLE h = HeapCreate(0, 930, 0);
    DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, 930);
    benchmark::DoNotOptimize(a);
    HeapFree(h, 0, a);
    HeapDestroy(h);
  }
  for (HANDLE h : live) HeapDestroy(h);
}
BENCHMARK(BM_HeapLifecycle)->Arg(0)->Arg(3000);

// Reading one 93-byte element record out of a heap block, with 3000 blocks alive.
static void BM_CopyOut93(benchmark::State& state) {
  std::vector<HANDLE> live;
  DWORD addr = 0;
  for (int i = 0; i < 3000; ++i) {
    HANDLE h = HeapCreate(0, 0, 0);
    addr = HeapAlloc(h, HEAP_ZERO_MEMORY, 93 * 20);
    live.push_back(h);
  }
  unsigned char rec[93];
  for (auto _ : state) {
    RtlMoveMemory(rec, addr + 93 * 7, 93);
    benchmark::DoNotOptimize(rec);
  }
  for (HANDLE h : live) HeapDestroy(h);
}
BENCHMARK(BM_CopyOut93);

static void BM_PeekInt16(benchmark::State& state) {
  HANDLE h = HeapCreate(0, 0, 0);
  DWORD addr = HeapAlloc(h, HEAP_ZERO_MEMORY, 6 * 3001);
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (DWORD i = 0; i < 3001; ++i) sum += Peek<std::int16_t>(addr + 6 * i + 2);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 3001);
  HeapDestroy(h);
}
BENCHMARK(BM_PeekInt16);

static void BM_Cp932ToUtf8Short(benchmark::State& state) {
  std::string s = Utf8ToCp932("数学記号ライブラリ\\記号パターン3");
  for (auto _ : state) benchmark::DoNotOptimize(Cp932ToUtf8(s));
}
BENCHMARK(BM_Cp932ToUtf8Short);

// A table path whose directory is written in another case than on disk.
static void BM_ToDiskPathCaseFallback(benchmark::State& state) {
  std::string root = std::filesystem::temp_directory_path() / "vplat_bench_paths";
  std::filesystem::create_directories(root + "/Tables/数学記号ライブラリ");
  for (int i = 0; i < 40; ++i) std::filesystem::path(root + "/Tables/f" + std::to_string(i));
  std::string name = ToProgramPath(root) + Utf8ToCp932("\\TABLES\\数学記号ライブラリ\\INDEX");
  for (auto _ : state) benchmark::DoNotOptimize(ToDiskPath(name));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ToDiskPathCaseFallback);
