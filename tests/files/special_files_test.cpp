// Names that lead to no regular file (a FIFO, a character device, a folder,
// or a link to one): an open refuses them at once, as it refuses a file that
// is no picture, and a save writes over none of them. A save in place keeps
// the old file's mode and owner, makes its temporary file under a name of its
// own, and writes through a link by the disk name it leads to, whatever its
// characters.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/desktop/input.h"
#include "program_fixture.h"
#include "tests/support/fifo_rescue.h"

using namespace velmora;
using namespace filestest;
using testsupport::FifoRescue;

namespace {

// The names in `dir` (UTF-8), sorted, but for the import's work file.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "wkkk&oo1&.bmp") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What stands at p itself (a link as the link): its kind and inode.
struct Entry {
  mode_t kind = 0;
  ino_t inode = 0;
  bool operator==(const Entry& o) const { return kind == o.kind && inode == o.inode; }
};
Entry EntryAt(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino};
}

// A scratch character device in the test's folder, the kernel's null (1, 3)
// or zero (1, 5) device; false where the process may not make one.
bool MakeScratchDevice(const fs::path& p, unsigned minor) {
  return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, minor)) == 0;
}

// The box last shown, its title and text.
std::pair<std::string, std::string> LastBox() {
  if (vforms::UiLog().empty()) return {};
  const vforms::UiRecord& r = vforms::UiLog().back();
  return {r.Get("title"), r.Get("text")};
}

}  // namespace

// Each is refused at once with the box a file that is no picture gets, and
// nothing is left: no window, no slot, no work file, no status note; the FIFO
// is never waited on (a hang would be ended after 5 s and fail the test).
TEST_F(FilesProgram, AnOpenRefusesWhatIsNoRegularFileAtOnce) {
  // What a file that is no picture gets.
  WriteFile(Disk("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
  vforms::ClearUiLog();
  Open(Cp("text.png"));
  const auto notAPicture = LastBox();
  ASSERT_EQ(notAPicture.first, J("形式の不一致"));
  const std::string statusOfNotAPicture = StatusLineShown();

  ASSERT_EQ(::mkfifo(Disk("pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Disk("pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Disk("pipe.sym").c_str(), 0600), 0);
  fs::create_symlink("pipe.png", Disk("tofifo.jpg"));
  fs::create_directory(Disk("folder.png"));
  fs::create_symlink("/dev/zero", Disk("zero.bmp"));
  std::vector<std::string> names = {"pipe.png", "pipe.bmp", "pipe.sym", "tofifo.jpg", "folder.png", "zero.bmp"};
  if (MakeScratchDevice(Disk("device.gif"), 5)) {
    fs::create_symlink("device.gif", Disk("todevice.png"));
    names.push_back("device.gif");
    names.push_back("todevice.png");
  }
  const std::vector<std::string> fifos = {Disk("pipe.png"), Disk("pipe.bmp"), Disk("pipe.sym")};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::int16_t next = NextWinIdx, count = SourceFileCount;
    const Entry before = EntryAt(Disk(name));
    fs::remove(Disk("wkkk&oo1&.bmp"));
    vforms::ClearUiLog();
    FifoRescue rescue(fifos);
    Open(Cp(name));
    const double took = rescue.Seconds();
    EXPECT_FALSE(rescue.Stop()) << "the open waited on a FIFO";
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(LastBox(), notAPicture);
    EXPECT_EQ(MessageBoxes(notAPicture.first), 1);
    EXPECT_EQ(StatusLineShown(), statusOfNotAPicture);
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(SourceFileCount, count);
    EXPECT_EQ(+WinRec[next].ListBytes, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Disk("wkkk&oo1&.bmp"))));
    EXPECT_EQ(EntryAt(Disk(name)), before);
  }
  // Chosen in the open dialog, the same: the dialog finds what stands at the
  // name, and the open refuses it.
  for (const char* name : {"pipe.png", "tofifo.jpg", "zero.bmp"}) {
    SCOPED_TRACE(name);
    const std::int16_t next = NextWinIdx;
    vforms::ClearUiLog();
    FifoRescue rescue(fifos);
    vforms::AnswerFile(vforms::AnswerKind::OpenFile, Cp(name));
    files::ChooseSymbolFile();
    EXPECT_FALSE(rescue.Stop()) << "the open waited on a FIFO";
    EXPECT_EQ(LastBox(), notAPicture);
    EXPECT_EQ(vforms::UiLog().size(), 2u);  // the dialog and that box
    EXPECT_EQ(NextWinIdx, next);
  }
  // Dropped on the main form, the same.
  {
    const std::int16_t next = NextWinIdx;
    vforms::ClearUiLog();
    FifoRescue rescue(fifos);
    const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
    vplat::InjectDropFiles(client.right - 40, client.top + 40, {Disk("pipe.png").string()});
    for (int i = 0; i < 5 && MessageBoxes(notAPicture.first) == 0; ++i) MainLoopPass();
    EXPECT_FALSE(rescue.Stop()) << "the drop waited on a FIFO";
    EXPECT_EQ(LastBox(), notAPicture);
    EXPECT_EQ(NextWinIdx, next);
  }
  // A FIFO as the symbol file beside a picture is passed over: the picture
  // opens, and the status bar says the symbol file was not used, as for any
  // refused one. Read on its own (as the extended-symbol preview reads), it
  // is refused as unreadable.
  WriteFile(Disk("beside.bmp"), Rgb3x2());
  ASSERT_EQ(::mkfifo(Disk("beside.sym").c_str(), 0600), 0);
  {
    FifoRescue rescue({Disk("beside.sym")});
    const std::int16_t next = NextWinIdx;
    Open(Cp("beside.bmp"));
    EXPECT_FALSE(rescue.Stop());
    EXPECT_EQ(NextWinIdx, next + 1);
    EXPECT_EQ(+WinRec[next].TypeBits, kTypeBitmap);
    EXPECT_EQ(StatusLineShown(), J("記号ファイル beside.sym を使えません：読み込めません"));
  }
  {
    FifoRescue rescue({Disk("beside.sym")});
    SymPath = Cp("beside.sym");
    CurWin = NextWinIdx;
    FailFlag = 0;
    files::LoadSymbolFile();
    EXPECT_FALSE(rescue.Stop());
    EXPECT_EQ(FailFlag, 1);
    EXPECT_EQ(+WinRec[CurWin].ListBytes, 0);
  }
}

// Over a FIFO, a device, a folder or a link to one, as the picture or as the
// symbol file beside it, the save stops with the box that says why, and
// nothing is written: neither file, no part file, no clipboard text.
TEST_F(FilesProgram, ASaveWritesOverNothingButARegularFile) {
  const fs::path away = cwd_.path() / "away";
  fs::create_directory(away);
  ASSERT_EQ(::mkfifo((away / "fifo").c_str(), 0600), 0);
  const bool devices = MakeScratchDevice(away / "null", 3);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // what stands at the name
    bool device;
  };
  const Case kinds[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"a link to a FIFO", [&](const fs::path& p) { fs::create_symlink(away / "fifo", p); }, false},
      {"a device", [](const fs::path& p) { ASSERT_TRUE(MakeScratchDevice(p, 3)); }, true},
      {"a link to a device", [&](const fs::path& p) { fs::create_symlink(away / "null", p); }, true},
  };
  TypedWindow("w");
  const int win = CurWin;
  for (const bool symbolFile : {false, true})
    for (const Case& c : kinds) {
      if (c.device && !devices) continue;
      SCOPED_TRACE(std::string(c.what) + (symbolFile ? " as the symbol file" : " as the picture"));
      for (const char* name : {"out.png", "out.SYM"}) fs::remove(Disk(name));
      if (symbolFile) {
        WriteFile(Disk("out.png"), {1, 2, 3});
        c.make(Disk("out.SYM"));
      } else {
        c.make(Disk("out.png"));
      }
      const std::vector<std::string> names = NamesIn(cwd_.path());
      const Entry picture = EntryAt(Disk("out.png")), symbol = EntryAt(Disk("out.SYM"));
      const Entry fifo = EntryAt(away / "fifo"), null = EntryAt(away / "null");
      vforms::PutClipboardText("before");
      vforms::ClearUiLog();
      FifoRescue rescue({Disk("out.png"), Disk("out.SYM"), away / "fifo"});
      WinRec[win].SourceSlot = files::TakeSourceSlot(Cp("out.png"));
      CurWin = static_cast<std::int16_t>(win);
      CaptureWindowBitmap();
      files::SaveFontWindow();
      EXPECT_FALSE(rescue.Stop());
      EXPECT_EQ(LastBox().first, J("保存の失敗"));
      EXPECT_EQ(LastBox().second,
                symbolFile ? Cp("out.SYM") + J(" (記号ファイル) は通常のファイルではない（フォルダ、FIFO、デバイスなど）"
                                               "ため、保存しませんでした。画像も書き込んでいません。")
                           : Cp("out.png") + J(" は通常のファイルではない（フォルダ、FIFO、デバイスなど）ため、"
                                               "保存しませんでした。何も変えていません。"));
      EXPECT_EQ(NamesIn(cwd_.path()), names);
      EXPECT_EQ(EntryAt(Disk("out.png")), picture);
      EXPECT_EQ(EntryAt(Disk("out.SYM")), symbol);
      EXPECT_EQ(EntryAt(away / "fifo"), fifo);
      EXPECT_EQ(EntryAt(away / "null"), null);
      if (symbolFile) {
        EXPECT_EQ(ReadFile(Disk("out.png")), (Bytes{1, 2, 3}));
      }
      EXPECT_EQ(NamesIn(away), devices ? (std::vector<std::string>{"fifo", "null"}) : std::vector<std::string>{"fifo"});
      EXPECT_EQ(vforms::ClipboardText(), "before");
      fs::remove_all(Disk("out.png"));
      fs::remove_all(Disk("out.SYM"));
    }
}

// A save in place keeps each file's permission bits, and its owner and group
// (which a process run as root may give); a new file gets the usual mode.
TEST_F(FilesProgram, ASaveInPlaceKeepsTheModeAndOwnerOfEachFile) {
  TypedWindow("m");
  const int win = CurWin;
  SaveAs(win, Cp("mode.png"));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(Disk("mode.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(Disk("mode.png").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(Disk("mode.SYM").c_str(), 0640), 0);
  if (root) {
    ASSERT_EQ(::chown(Disk("mode.png").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chown(Disk("mode.SYM").c_str(), 4323, 4324), 0);
  }
  const ino_t old = EntryAt(Disk("mode.png")).inode;
  CurWin = static_cast<std::int16_t>(win);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  ASSERT_EQ(::stat(Disk("mode.png").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, old);  // a new file
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_EQ(::stat(Disk("mode.SYM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4323u);
    EXPECT_EQ(st.st_gid, 4324u);
  }
  // New files under a mask that leaves their owner only reading.
  ::umask(0277);
  SaveAs(win, Cp("odd.png"));
  ::umask(mask);
  for (const char* name : {"odd.png", "odd.SYM"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::stat(Disk(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_GT(st.st_size, 0);
  }
}

// The temporary files are the save's own: what stands at the names earlier
// saves used ("<name>~part") is left as it is, and the save goes on.
TEST_F(FilesProgram, WhatStandsAtATemporaryNameIsLeftAndTheSaveGoesOn) {
  TypedWindow("p");
  const int win = CurWin;
  fs::create_directory(Disk("keep.png~part"));
  fs::create_directory(Disk("keep.SYM~part"));
  WriteFile(Disk("keep.png~part-1-1"), {7});
  SaveAs(win, Cp("keep.png"));
  EXPECT_TRUE(fs::is_directory(Disk("keep.png~part")));
  EXPECT_TRUE(fs::is_directory(Disk("keep.SYM~part")));
  EXPECT_EQ(ReadFile(Disk("keep.png~part-1-1")), Bytes{7});
  const Bytes png = ReadFile(Disk("keep.png"));
  ASSERT_GE(png.size(), 4u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
  const Bytes sym = ReadFile(Disk("keep.SYM"));
  ASSERT_GT(sym.size(), 243u);
  EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(win));
  std::vector<std::string> keep;
  for (const std::string& n : NamesIn(cwd_.path()))
    if (n.rfind("keep", 0) == 0) keep.push_back(n);
  EXPECT_EQ(keep,
            (std::vector<std::string>{"keep.SYM", "keep.SYM~part", "keep.png", "keep.png~part", "keep.png~part-1-1"}));
}

// A link whose target's name (or folder) has characters with no CP932
// spelling is opened and saved in place through: the file it leads to is
// written by its disk name, and the link stays.
TEST_F(FilesProgram, ASaveThroughALinkWritesATargetOfAnyName) {
  struct Case {
    const char* link;
    const char* target;  // as written in the link, UTF-8
    Bytes magic;
  };
  const Case cases[] = {
      {"pic.png", "caf\xC3\xA9.png", {0x89, 'P', 'N', 'G'}},
      {"pic.bmp", "caf\xC3\xA9.bmp", {'B', 'M'}},
      {"pic.jpg", "r\xC3\xA9sum\xC3\xA9/x.jpg", {0xFF, 0xD8, 0xFF}},
  };
  fs::create_directory(Disk("r\xC3\xA9sum\xC3\xA9"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string ext = fs::path(c.link).extension().string();
    if (ext == ".bmp") {
      WriteFile(Disk(c.target), Rgb3x2());
    } else {
      WriteThroughLibrary("src" + ext, ext == ".png" ? "DIBtoPNG" : "DIBtoJPG");
      fs::rename(Disk("src" + ext), Disk(c.target));
    }
    fs::create_symlink(c.target, Disk(c.link));
    const ino_t before = EntryAt(Disk(c.target)).inode;
    Open(Cp(c.link));
    const int win = CurWin;
    ASSERT_EQ(+WinRec[win].TypeBits, kTypeBitmap);
    vforms::ClearUiLog();
    CaptureWindowBitmap();
    files::SaveFontWindow();
    EXPECT_EQ(LastBox(), (std::pair<std::string, std::string>{}));  // no box: the save is done
    ASSERT_TRUE(fs::is_symlink(Disk(c.link)));
    EXPECT_EQ(fs::read_symlink(Disk(c.link)).string(), c.target);
    EXPECT_NE(EntryAt(Disk(c.target)).inode, before);
    const Bytes now = ReadFile(Disk(c.target));
    ASSERT_GE(now.size(), c.magic.size());
    EXPECT_EQ(Bytes(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(c.magic.size())), c.magic);
    const Bytes sym = ReadFile(Disk(fs::path(c.link).stem().string() + ".SYM"));
    ASSERT_GT(sym.size(), 243u);
    EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(win));
    for (const fs::path& dir : {cwd_.path(), Disk("r\xC3\xA9sum\xC3\xA9")})
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find("~part"), std::string::npos) << e.path();
  }
}
