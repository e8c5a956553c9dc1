// The shared library as the program uses it: loaded by name, its functions
// looked up by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "recognizer/norvel.h"
#include "tests/recognizer/fixtures.h"

namespace {

using norvel::PenPoint;
using norvel::RecognitionResult;

std::vector<std::string> g_boxes;
void RecordBox(const char* text, const char* title) { g_boxes.push_back(std::string(title) + ":" + text); }

TEST(Exports, TheFiveFunctionsWorkThroughTheLoadedLibrary) {
  void* so = dlopen(NORVEL_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto open = reinterpret_cast<int (*)(const char*)>(dlsym(so, "Norvel_Library_Open"));
  auto recognize = reinterpret_cast<int (*)(int, const PenPoint*, RecognitionResult*)>(dlsym(so, "Norvel_Pattern_Recognition"));
  auto entry = reinterpret_cast<int (*)(int, const PenPoint*, const char*)>(dlsym(so, "Norvel_Pattern_Entry"));
  auto close = reinterpret_cast<int (*)()>(dlsym(so, "Norvel_Library_Close"));
  auto write = reinterpret_cast<int (*)(const char*)>(dlsym(so, "PatternWrite"));
  auto hook = reinterpret_cast<void (*)(void (*)(const char*, const char*))>(dlsym(so, "Norvel_SetNotifyHook"));
  ASSERT_TRUE(open && recognize && entry && close && write && hook);
  // Nothing of the engine leaks out as an exported symbol.
  EXPECT_EQ(dlsym(so, "_ZN6norvel6Engine10PreprocessEiPKNS_8PenPointEPKNS_13PatternTablesE"), nullptr);

  hook(&RecordBox);
  EXPECT_EQ(close(), -1);
  fixtures::TempDir dir;
  fixtures::WriteTinyTables(dir.Base(), {fixtures::Symbol(0, 0x817C, 1, 0, fixtures::HorizontalFeatures())});
  fixtures::WriteLearningFiles(dir.Base(), 1);
  ASSERT_EQ(open(dir.Base().c_str()), 1);
  const auto h = fixtures::Stroke({{0, 0}, {40, 0}});
  RecognitionResult results[10]{};
  ASSERT_EQ(recognize(int(h.size()), h.data(), results), 1);
  EXPECT_EQ(std::memcmp(results[0].Name, "\x81\x7c", 2), 0);
  EXPECT_EQ(entry(int(h.size()), h.data(), "\x81\x7c"), 1);
  EXPECT_EQ(write("\x81\x7c"), 1);
  const PenPoint one{3, 0, 0};
  EXPECT_EQ(recognize(1, &one, results), -5);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "test1:1");
  EXPECT_EQ(close(), 1);
  dlclose(so);
}

}  // namespace
