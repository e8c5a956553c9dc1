#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/cp932.h"
#include "tests/platform/core/test_dir.h"

using namespace vplat;

TEST(Paths, TrailByteBackslashIsNotASeparator) {
  struct Row {
    const char* utf8In;  // with "\" as the program writes it
    const char* out;
  };
  const Row rows[] = {
      {"表\\a", "表/a"},
      {"数学記号ライブラリ\\INDEX", "数学記号ライブラリ/INDEX"},
      {"\\opt\\表示\\x.sym", "/opt/表示/x.sym"},
      {"a\\\\b\\", "a/b/"},
      {"ソ\\能", "ソ/能"},  // ソ and 能 end in 0x5C too
      {"a/b", "a/b"},
  };
  for (const Row& r : rows) {
    std::string cp = Utf8ToCp932(r.utf8In);
    EXPECT_EQ(ToUtf8Path(cp), r.out) << r.utf8In;
  }
}

TEST(Paths, CaseInsensitiveFallback) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/Tables/表");
  dir.Write("Tables/表/Index.BIN", "x");
  EXPECT_EQ(ToDiskPath(Utf8ToCp932("tables\\表\\INDEX.bin")), "Tables/表/Index.BIN");
  EXPECT_EQ(ToDiskPath(Utf8ToCp932("TABLES\\表\\new file")), "Tables/表/new file");
  EXPECT_EQ(ToDiskPath("nothing\\Here"), "nothing/Here");
  std::string abs = ToProgramPath(dir.path()) + "\\TABLES\\" + Utf8ToCp932("表");
  EXPECT_EQ(ToDiskPath(abs), dir.path() + "/Tables/表");
  // A name that stands as written comes back as written, dots and a
  // trailing separator included; one component off in case is found.
  EXPECT_EQ(ToDiskPath(Utf8ToCp932("Tables\\..\\Tables\\表\\")), "Tables/../Tables/表/");
  EXPECT_EQ(ToDiskPath(Utf8ToCp932("Tables\\..\\tables\\表")), "Tables/../Tables/表");
  // An exact match wins over a case-insensitive one.
  dir.Write("tables", "file");
  EXPECT_EQ(ToDiskPath("tables"), "tables");
}

TEST(Paths, ProgramFormAndProgramDir) {
  EXPECT_EQ(ToProgramPath("/opt/表/bin"), "\\opt\\" + Utf8ToCp932("表") + "\\bin");
  EXPECT_EQ(ToUtf8Path(ToProgramPath("/opt/表/bin")), "/opt/表/bin");
  EXPECT_FALSE(ProgramDir().empty());
  EXPECT_TRUE(std::filesystem::exists(ProgramDir()));
  SetProgramDir("/tmp/x/");
  EXPECT_EQ(ProgramDir(), "/tmp/x");
  SetProgramDir("");
  EXPECT_NE(ProgramDir(), "/tmp/x");
}

TEST(Paths, OnlyALetterAndAColonStandingFirstAreADrive) {
  struct Row {
    const char* path;
    bool drive;
  };
  const Row rows[] = {
      {"C:", true},       {"C:\\x.png", true}, {"z:/x", true},     {"a:b.png", false},
      {"1:\\x.png", false}, {":\\x", false},   {"\\a:\\b", false}, {"", false},
      {"\x95\x5C:", false},  // 表 then a colon
  };
  for (const Row& r : rows) EXPECT_EQ(StartsWithDrive(r.path), r.drive) << r.path;
}
