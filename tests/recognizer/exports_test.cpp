// The shared library as the program uses it: loaded from the program
// directory under its load name, its functions looked up by name.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/errors.h"
#include "platform/core/kernel32.h"
#include "recognizer/norvel.h"
#include "tests/recognizer/fixtures.h"

namespace {

using norvel::PenPoint;
using norvel::RecognitionResult;

// Runs one sequence of close, open, recognize, register and write through function pointers.
// RecordBox, installed with the hook, stores notifications as title:text in g_boxes, which the
// checks near the end read. The order matters: the hook goes in before the first call, and the
// tables and learning files are on disk before the open and the registration that need them.
std::vector<std::string> g_boxes;
void RecordBox(const char* text, const char* title) { g_boxes.push_back(std::string(title) + ":" + text); }

TEST(Exports, TheFiveFunctionsWorkThroughTheLoadedLibrary) {
  const HMODULE so = vplat::LoadLibraryA("Norvel");
  auto open = reinterpret_cast<int (*)(const char*)>(vplat::GetProcAddress(so, "Norvel_Library_Open"));
  auto recognize = reinterpret_cast<int (*)(int, const PenPoint*, RecognitionResult*)>(vplat::GetProcAddress(so, "Norvel_Pattern_Recognition"));
  auto entry = reinterpret_cast<int (*)(int, const PenPoint*, const char*)>(vplat::GetProcAddress(so, "Norvel_Pattern_Entry"));
  auto close = reinterpret_cast<int (*)()>(vplat::GetProcAddress(so, "Norvel_Library_Close"));
  auto write = reinterpret_cast<int (*)(const char*)>(vplat::GetProcAddress(so, "PatternWrite"));
  auto hook = reinterpret_cast<void (*)(void (*)(const char*, const char*))>(vplat::GetProcAddress(so, "Norvel_SetNotifyHook"));
  ASSERT_TRUE(open && recognize && entry && close && write && hook);
  // Only the C functions are exported, nothing of the engine behind them.
  EXPECT_THROW(vplat::GetProcAddress(so, "_ZN6norvel6NotifyEPKcS1_"), vplat::RuntimeError);

  hook(&RecordBox);
  // Nothing is open yet, so close answers -1; the same call after the open answers 1.
  EXPECT_EQ(close(), -1);
  fixtures::TempDir dir;
  fixtures::WriteTinyTables(dir.Base(), {fixtures::Symbol(0, 0x817C, 1, 0, fixtures::HorizontalFeatures())});
  // One count entry, for one stroke, is enough because the registered input has a single stroke.
  fixtures::WriteLearningFiles(dir.Base(), 1);
  ASSERT_EQ(open(dir.Base().c_str()), 1);
  const auto h = fixtures::Stroke({{0, 0}, {40, 0}});
  RecognitionResult results[10]{};
  ASSERT_EQ(recognize(int(h.size()), h.data(), results), 1);
  EXPECT_EQ(std::memcmp(results[0].Name, "\x81\x7c", 2), 0);
  EXPECT_EQ(entry(int(h.size()), h.data(), "\x81\x7c"), 1);
  EXPECT_EQ(write("\x81\x7c"), 1);
  const PenPoint one{3, 0, 0};
  // A lone pen-up record is refused with -5 and raises the one notification of the run. Its text
  // is 1, matching the single stroke of the input used before.
  EXPECT_EQ(recognize(1, &one, results), -5);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "test1:1");
  EXPECT_EQ(close(), 1);
  vplat::FreeLibrary(so);
}

}  // namespace
