// Saving in place where the open read through symbolic links: the picture
// and the symbol file are written where their links lead, as whole files
// renamed over the old ones in those files' own folders, and the links stay.
#include <sys/stat.h>

#include "program_fixture.h"

using namespace velmora;
using namespace filestest;

namespace {

// The inode of the file at p, through links; 0 when there is none.
ino_t InodeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// True when no temporary file of a save is left in the folder.
bool NoPartsIn(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().find("~part") != std::string::npos || e.path().string().find(".tmp~") != std::string::npos)
      return false;
  return true;
}

}  // namespace

// link2/pic.png opened; its symbol file link2/pic.SYM is a link (relative or
// absolute, to the same folder or another, or a chain of links), or the
// picture is. The save in place writes the files the links lead to.
TEST_F(FilesProgram, ASaveInPlaceWritesThroughLinksAndKeepsThem) {
  const Bytes list = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes good = files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size());
  struct Case {
    const char* what;
    bool pictureLinked;       // else the symbol file is
    std::vector<std::pair<std::string, std::string>> links;  // link (in cwd) -> as written in it
    const char* file;         // the file the links lead to (in cwd)
  };
  const fs::path cwd = cwd_.path();
  const Case cases[] = {
      {"symbol file, another folder, relative", false, {{"link2/pic.SYM", "../elsewhere/good.SYM"}}, "elsewhere/good.SYM"},
      {"symbol file, same folder, relative", false, {{"link2/pic.SYM", "real.SYM"}}, "link2/real.SYM"},
      {"symbol file, another folder, absolute", false, {{"link2/pic.SYM", (cwd / "elsewhere/abs.SYM").string()}},
       "elsewhere/abs.SYM"},
      {"symbol file, a chain of two links", false,
       {{"link2/pic.SYM", "../chain/step.SYM"}, {"chain/step.SYM", "../elsewhere/end.SYM"}}, "elsewhere/end.SYM"},
      {"picture, another folder, relative", true, {{"link2/pic.png", "../elsewhere/shown.png"}}, "elsewhere/shown.png"},
      {"picture, same folder, relative", true, {{"link2/pic.png", "real.png"}}, "link2/real.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"link2", "elsewhere", "chain"}) {
      fs::remove_all(Disk(d));
      fs::create_directory(Disk(d));
    }
    if (c.pictureLinked) {
      WriteThroughLibrary(c.file, "DIBtoPNG");
    } else {
      WriteThroughLibrary("link2/pic.png", "DIBtoPNG");
      WriteFile(Disk(c.file), good);
    }
    for (const auto& [link, to] : c.links) fs::create_symlink(to, Disk(link));
    const ino_t before = InodeOf(Disk(c.file));
    const Bytes held = ReadFile(Disk(c.file));
    Open(Cp("link2/pic.png"));
    // The open read through the link.
    ASSERT_EQ(+WinRec[CurWin].TypeBits, c.pictureLinked ? kTypeBitmap : kTypeText);
    CaptureWindowBitmap();
    files::SaveFontWindow();
    Bmp[18].Release();
    // Every link is still the link it was.
    for (const auto& [link, to] : c.links) {
      ASSERT_TRUE(fs::is_symlink(Disk(link))) << link;
      EXPECT_EQ(fs::read_symlink(Disk(link)).string(), to);
    }
    // The file behind them was replaced by a whole new one.
    EXPECT_NE(InodeOf(Disk(c.file)), before);
    if (c.pictureLinked) {
      Bytes head = ReadFile(Disk(c.file));
      head.resize(4);
      EXPECT_EQ(head, (Bytes{0x89, 'P', 'N', 'G'}));
      // The symbol file is new beside the link, where the next open looks.
      EXPECT_GT(ReadFile(Disk("link2/pic.SYM")).size(), 243u);
      EXPECT_FALSE(fs::is_symlink(Disk("link2/pic.SYM")));
    } else {
      const Bytes now = ReadFile(Disk(c.file));
      EXPECT_NE(now, held);
      ASSERT_GT(now.size(), 243u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.data()) + 4, 7), "pic.png");
    }
    for (const char* d : {"link2", "elsewhere", "chain"}) EXPECT_TRUE(NoPartsIn(Disk(d))) << d;
    // The window reopened through the links is the one saved.
    Open(Cp("link2/pic.png"));
    EXPECT_EQ(+WinRec[CurWin].TypeBits, c.pictureLinked ? kTypeBitmap : kTypeText);
  }
}

// A link that leads nowhere gets a new file where it leads; a link that
// leads to itself is not written through, nor replaced, and the save says so.
TEST_F(FilesProgram, ALinkThatLeadsNowhereGetsItsFileAndALoopIsLeftAsItIs) {
  fs::create_directory(Disk("link2"));
  fs::create_directory(Disk("elsewhere"));
  // The picture saved as a name that is a link to no file yet.
  fs::create_symlink("../elsewhere/new.png", Disk("link2/new.png"));
  TypedWindow("n");
  SaveAs(CurWin, Cp("link2/new.png"));
  ASSERT_TRUE(fs::is_symlink(Disk("link2/new.png")));
  EXPECT_TRUE(fs::is_regular_file(Disk("elsewhere/new.png")));
  EXPECT_GT(ReadFile(Disk("link2/new.SYM")).size(), 243u);
  // A symbol file link to nothing: the picture is imported, and its save
  // writes the symbol file where the link leads.
  WriteThroughLibrary("link2/pic.png", "DIBtoPNG");
  fs::create_symlink("../elsewhere/none.SYM", Disk("link2/pic.SYM"));
  Open(Cp("link2/pic.png"));
  ASSERT_EQ(+WinRec[CurWin].TypeBits, kTypeBitmap);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  ASSERT_TRUE(fs::is_symlink(Disk("link2/pic.SYM")));
  EXPECT_GT(ReadFile(Disk("elsewhere/none.SYM")).size(), 243u);
  // A symbol file link that leads to itself.
  WriteThroughLibrary("link2/loop.png", "DIBtoPNG");
  fs::create_symlink("loop.SYM", Disk("link2/loop.SYM"));
  Open(Cp("link2/loop.png"));
  ASSERT_EQ(+WinRec[CurWin].TypeBits, kTypeBitmap);
  vforms::ClearUiLog();
  CaptureWindowBitmap();
  files::SaveFontWindow();
  ASSERT_TRUE(fs::is_symlink(Disk("link2/loop.SYM")));
  EXPECT_EQ(fs::read_symlink(Disk("link2/loop.SYM")), "loop.SYM");
  ASSERT_FALSE(vforms::UiLog().empty());
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("保存の失敗"));
  EXPECT_TRUE(NoPartsIn(Disk("link2")));
}
