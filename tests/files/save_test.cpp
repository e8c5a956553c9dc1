// Saving font windows in the started program (each format, the symbol file
// beside the picture, the clipboard text, slots, refusals and failed writes),
// the clipboard bitmap paste, and the user's road from typed text to a saved
// picture that reopens as the same window.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "ground/status.h"
#include "program_fixture.h"
#include "tests/support/file_size_limit.h"

using namespace velmora;
using namespace filestest;
using shelltest::U8;
using testsupport::FileSizeLimit;

namespace {

const std::string kNoExtTitle = "\x8A\x67\x92\xA3\x8E\x71\x82\xCC\x96\xA2\x8E\x77\x92\xE8";  // 拡張子の未指定

bool StartsWith(const Bytes& b, const Bytes& head) {
  return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
}

// The line across the main form's status bar, where the files routines say
// what they did with a file beside the picture.
std::string StatusNote() { return FilesProgram::StatusLineShown(); }

// The names in `dir` (UTF-8), sorted, but for the import's work file.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "wkkk&oo1&.bmp") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// That `picture` is a PNG and `sym` a symbol file of window `win`'s list.
void ExpectPngAndSymbolFileOf(const fs::path& picture, const fs::path& sym, int win) {
  EXPECT_TRUE(StartsWith(FilesProgram::ReadFile(picture), {0x89, 'P', 'N', 'G'})) << picture;
  const Bytes written = FilesProgram::ReadFile(sym);
  ASSERT_GT(written.size(), 243u) << sym;
  EXPECT_EQ(Bytes(written.begin() + 243, written.end()), FilesProgram::ListOf(win)) << sym;
}

// That the last box said the save failed, in `text`.
void ExpectSaveFailed(const std::string& text) {
  ASSERT_FALSE(vforms::UiLog().empty());
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("保存の失敗"));
  EXPECT_EQ(vforms::UiLog().back().Get("text"), text);
}

// That no part file of a save is left in `dir`.
void ExpectNoPartFileIn(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("~part"), std::string::npos) << e.path();
}

// The names of the save's part files ("~part-" in them) made in `dir` while
// `work` runs, in the order they were made, as the folder saw them made.
std::vector<std::string> PartFilesMadeIn(const fs::path& dir, const std::function<void()>& work) {
  std::vector<std::string> names;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "no watch on " << dir;
    if (fd >= 0) ::close(fd);
    return names;
  }
  work();
  alignas(inotify_event) char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (char* at = buf; at < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(at);
      const std::string name = ev->len > 0 ? std::string(ev->name) : std::string();
      if (name.find("~part-") != std::string::npos) names.push_back(name);
      at += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(fd);
  return names;
}

// The number at the end of a part file's name ("...~part-<process>-<n>").
unsigned PartNumber(const std::string& name) {
  return static_cast<unsigned>(std::stoul(name.substr(name.rfind('-') + 1)));
}

// The part file name of `file` numbered n, as this process makes them.
std::string PartName(const std::string& file, unsigned n) {
  return file + "~part-" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// The fchmod calls of the process fail from the `fchmodFailsAt`-th one on
// (counted from when it is set; 0 fails none), as on a file system that
// keeps no permission bits or for a process that has given the file away.
int fchmodFailsAt = 0;
int fchmodCalls = 0;

// While set, every write to a file whose name holds it fails as a system
// without the memory for it answers (ENOMEM).
const char* writesWantMemory = nullptr;

bool NameHolds(int fd, const char* part) {
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  return n > 0 && std::string(link, static_cast<std::size_t>(n)).find(part) != std::string::npos;
}

}  // namespace

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (fchmodFailsAt > 0 && ++fchmodCalls >= fchmodFailsAt) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" ssize_t write(int fd, const void* p, size_t n) {
  if (writesWantMemory != nullptr && NameHolds(fd, writesWantMemory)) {
    errno = ENOMEM;
    return -1;
  }
  return ::syscall(SYS_write, fd, p, n);
}

TEST_F(FilesProgram, EachFormatIsWrittenWithItsSymbolFileAndThePathOnTheClipboard) {
  TypedWindow("x+y");
  const int win = CurWin;
  struct Case {
    const char* name;
    Bytes magic;
  } cases[] = {
      {"out.bmp", {'B', 'M'}},
      {"out.dib", {'B', 'M'}},
      {"out.JPG", {0xFF, 0xD8, 0xFF}},
      {"out.jpeg", {0xFF, 0xD8, 0xFF}},
      {"out.png", {0x89, 'P', 'N', 'G'}},
      {"out.gif", {'G', 'I', 'F', '8'}},
  };
  std::int16_t slot = SourceFileCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveAs(win, Cp(c.name));
    const Bytes pic = ReadFile(Disk(c.name));
    EXPECT_TRUE(StartsWith(pic, c.magic));
    EXPECT_EQ(+WinRec[win].SourceSlot, slot);
    EXPECT_EQ(SourceFiles[static_cast<std::size_t>(slot)], Cp(c.name));
    ++slot;
    EXPECT_EQ(GetTextField(WinRec[win].FileName), c.name);
    EXPECT_EQ(vforms::ClipboardText(), files::ClipboardPathText(Cp(c.name)));
    EXPECT_EQ(vforms::ClipboardText().find('\\'), std::string::npos);
    // The symbol file: the record with slot 0 and version 1, its slot 0 equal
    // to its slot 1, then the current list.
    const Bytes sym = ReadFile(Disk(files::Split(c.name).base + ".SYM"));
    ASSERT_EQ(sym.size(), 243u + 93u);
    EXPECT_EQ(sym[3], 0);
    EXPECT_EQ(sym[241], 1);
    EXPECT_EQ(Bytes(sym.begin() + 92, sym.begin() + 132), Bytes(sym.begin() + 132, sym.begin() + 172));
    EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(win));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sym.data()) + 4, std::strlen(c.name)), c.name);
  }
  // BMP and DIB are the same bytes; the picture is the window's.
  EXPECT_EQ(ReadFile(Disk("out.bmp")), ReadFile(Disk("out.dib")));
  Bmp[0] = vforms::Picture::Load(Cp("out.bmp"));
  EXPECT_EQ(Bmp[0].Width(), Forms[win]->Width());
  EXPECT_EQ(Bmp[0].Height(), Forms[win]->Height());
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(cwd_.path()))
    EXPECT_EQ(e.path().string().find("~part"), std::string::npos) << e.path();
  // Overwrite save writes to the window's latest file.
  fs::remove(Disk("out.gif"));
  CurWin = static_cast<std::int16_t>(win);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  EXPECT_TRUE(fs::exists(Disk("out.gif")));
  EXPECT_TRUE(Bmp[18].Empty());
}

TEST_F(FilesProgram, AnUnknownExtensionIsRefusedAndNothingIsWrittenOrTaken) {
  TypedWindow("a");
  const int win = CurWin;
  const std::int16_t count = SourceFileCount;
  int beeps = Beeps();
  for (const char* name : {"noext", "out.jpe", "out.rle", "out.txt"}) {
    SCOPED_TRACE(name);
    SaveAs(win, Cp(name));
    EXPECT_EQ(Beeps(), ++beeps);
    EXPECT_EQ(vforms::UiLog().back().Get("title"), kNoExtTitle);
    EXPECT_EQ(vforms::UiLog().back().Get("icon"), "stop");
    EXPECT_EQ(SourceFileCount, count);
    EXPECT_FALSE(fs::exists(Disk(name)));
  }
  EXPECT_EQ(fs::directory_iterator(cwd_.path()) == fs::directory_iterator(), false);
  for (const auto& e : fs::directory_iterator(cwd_.path()))
    EXPECT_NE(e.path().extension(), ".SYM") << e.path();
  // A window imported from an .rle file cannot be saved over it.
  WriteFile(Disk("pic.rle"), Rgb3x2());
  Open(Cp("pic.rle"));
  const Bytes before = ReadFile(Disk("pic.rle"));
  CaptureWindowBitmap();
  files::SaveFontWindow();
  EXPECT_EQ(Beeps(), ++beeps);
  EXPECT_EQ(ReadFile(Disk("pic.rle")), before);
  EXPECT_FALSE(fs::exists(Disk("pic.SYM")));
}

TEST_F(FilesProgram, TwoSavesAsTakeTwoSlotsAndTheOverwriteGoesToTheSecond) {
  TypedWindow("b");
  const int win = CurWin;
  const std::int16_t first = SourceFileCount;
  SaveAs(win, Cp("one.png"));
  SaveAs(win, Cp("two.png"));
  EXPECT_EQ(SourceFileCount, first + 2);
  EXPECT_EQ(+WinRec[win].SourceSlot, first + 1);
  EXPECT_EQ(SourceFiles[static_cast<std::size_t>(first)], Cp("one.png"));
  fs::remove(Disk("one.png"));
  fs::remove(Disk("two.png"));
  CurWin = static_cast<std::int16_t>(win);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  EXPECT_TRUE(fs::exists(Disk("two.png")));
  EXPECT_FALSE(fs::exists(Disk("one.png")));
  // The dialog starts from the last saved file.
  vforms::AnswerCancel(vforms::AnswerKind::SaveFile);
  files::SaveFontWindowAs();
  EXPECT_EQ(vforms::UiLog().back().Get("name"), "two.png");
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("名前を付けて保存"));
  EXPECT_EQ(SourceFileCount, first + 2);
}

TEST_F(FilesProgram, APathWithHyouKeepsItsSecondByteOnTheClipboard) {
  fs::create_directories(Disk(U8("\x95\x5C")));  // 表
  TypedWindow("c");
  const std::string path = Cp(U8("\x95\x5C") + "/eq.png");
  SaveAs(CurWin, path);
  EXPECT_TRUE(fs::exists(Disk(U8("\x95\x5C") + "/eq.png")));
  EXPECT_TRUE(fs::exists(Disk(U8("\x95\x5C") + "/eq.SYM")));
  const std::string clip = vforms::ClipboardText();
  EXPECT_NE(clip.find("\x95\x5C/eq.png"), std::string::npos) << clip;
  EXPECT_EQ(clip.find('\\'), clip.find("\x95\x5C") + 1);  // the only 5C left is 表's
}

// A write that fails part way (at the process's file size limit here, as on
// a full disk): the picture's failure keeps both old files and the clipboard;
// the symbol file's keeps its old file, whose short copy is never renamed
// over it, and the box says which file was not written.
TEST_F(FilesProgram, AFailedWriteKeepsTheOldFilesAndSaysSo) {
  TypedWindow("d");
  const int win = CurWin;
  SaveAs(win, Cp("keep.png"));
  const Bytes oldPicture = ReadFile(Disk("keep.png"));
  const Bytes oldSymbol = ReadFile(Disk("keep.SYM"));
  vforms::PutClipboardText("before");
  TypedWindow("ee");
  const std::vector<std::string> names = NamesIn(cwd_.path());
  {
    // Smaller than any picture or work file.
    const FileSizeLimit limit(64);
    ASSERT_TRUE(limit.Set());
    SaveAs(CurWin, Cp("keep.png"));
  }
  EXPECT_EQ(ReadFile(Disk("keep.png")), oldPicture);
  EXPECT_EQ(ReadFile(Disk("keep.SYM")), oldSymbol);
  EXPECT_EQ(vforms::ClipboardText(), "before");  // nothing claims a save that did not happen
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("保存の失敗"));
  EXPECT_EQ(vforms::UiLog().back().Get("text"), Cp("keep.png") + J(" を書き込めませんでした。元のファイルはそのままです。"));
  EXPECT_EQ(NamesIn(cwd_.path()), names);  // no part file left
  // The symbol file's own failure: a picture window of 40 x 30, whose symbol
  // file (three bytes a pixel and the record) is larger than its BMP.
  BmpSpec spec;
  spec.width = 40;
  spec.height = 30;
  WriteFile(Disk("photo.bmp"), BmpBytes(spec));
  Open(Cp("photo.bmp"));
  const int photo = CurWin;
  ASSERT_EQ(+WinRec[photo].TypeBits, kTypeBitmap);
  SaveAs(photo, Cp("keep.bmp"));
  const Bytes bmp = ReadFile(Disk("keep.bmp"));
  const Bytes sym = ReadFile(Disk("keep.SYM"));
  ASSERT_LT(bmp.size() + 100, sym.size());
  EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(photo));
  // Edited, the window's list differs from the file's.
  ListBytesOf(WinRec[photo], 1)[kBitmapPixelOffset] ^= 0xFF;
  const std::vector<std::string> more = NamesIn(cwd_.path());
  {
    const FileSizeLimit limit(bmp.size() + 50);
    ASSERT_TRUE(limit.Set());
    CurWin = static_cast<std::int16_t>(photo);
    CaptureWindowBitmap();
    files::SaveFontWindow();
  }
  EXPECT_EQ(ReadFile(Disk("keep.SYM")), sym);
  ASSERT_FALSE(vforms::UiLog().empty());
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("保存の失敗"));
  EXPECT_EQ(vforms::UiLog().back().Get("text"),
            Cp("keep.SYM") + J(" (記号ファイル) を書き込めませんでした。画像は保存されています。"));
  EXPECT_EQ(NamesIn(cwd_.path()), more);
  // Without the limit the same save writes the edited list.
  CurWin = static_cast<std::int16_t>(photo);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  const Bytes now = ReadFile(Disk("keep.SYM"));
  ASSERT_EQ(now.size(), sym.size());
  EXPECT_EQ(Bytes(now.begin() + 243, now.end()), ListOf(photo));
}

// The part files are made with exclusive creation at the very names the
// process tries: a file, a link to a file and a link to nowhere at them are
// left as they are, and each part file takes the next number.
TEST_F(FilesProgram, WhatStandsAtTheNamesThePartFilesTryIsLeftAndTheNextIsTaken) {
  TypedWindow("p");
  const std::vector<std::string> first = PartFilesMadeIn(cwd_.path(), [&] { SaveAs(CurWin, Cp("keep.png")); });
  ASSERT_EQ(first.size(), 2u);  // the picture's, then the symbol file's
  EXPECT_EQ(first[0], PartName("keep.png", PartNumber(first[0])));
  EXPECT_EQ(first[1], PartName("keep.SYM", PartNumber(first[0]) + 1));
  const unsigned last = PartNumber(first[1]);
  // The next save's picture would try last + 1, its symbol file last + 2.
  WriteFile(Disk("victim"), {1, 2, 3});
  WriteFile(Disk(PartName("keep.png", last + 1)), {7});
  fs::create_symlink("victim", Disk(PartName("keep.png", last + 2)));
  fs::create_symlink("nowhere", Disk(PartName("keep.SYM", last + 4)));
  TypedWindow("qq");
  const int win = CurWin;
  const std::vector<std::string> second = PartFilesMadeIn(cwd_.path(), [&] { SaveAs(win, Cp("keep.png")); });
  EXPECT_EQ(second, (std::vector<std::string>{PartName("keep.png", last + 3), PartName("keep.SYM", last + 5)}));
  EXPECT_EQ(ReadFile(Disk(PartName("keep.png", last + 1))), Bytes{7});
  EXPECT_EQ(fs::read_symlink(Disk(PartName("keep.png", last + 2))), "victim");
  EXPECT_EQ(fs::read_symlink(Disk(PartName("keep.SYM", last + 4))), "nowhere");
  EXPECT_EQ(ReadFile(Disk("victim")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Disk("nowhere"))));
  // The save is done, with the second window's files.
  ExpectPngAndSymbolFileOf(Disk("keep.png"), Disk("keep.SYM"), win);
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("名前を付けて保存"));  // no failure told
}

// A name of up to the 255 bytes a folder's names may have is saved: its part
// files take a short name of their own in the same folder.
TEST_F(FilesProgram, ANameAsLongAsAFolderAllowsIsSaved) {
  TypedWindow("L");
  const int win = CurWin;
  for (const std::size_t length : {std::size_t{242}, std::size_t{243}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string base(length - 4, 'n');
    const std::vector<std::string> made = PartFilesMadeIn(cwd_.path(), [&] { SaveAs(win, Cp(base + ".png")); });
    ASSERT_EQ(made.size(), 2u);
    for (const std::string& name : made) EXPECT_LE(name.size(), 255u) << name;
    ExpectPngAndSymbolFileOf(Disk(base + ".png"), Disk(base + ".SYM"), win);
    EXPECT_EQ(vforms::UiLog().back().Get("title"), J("名前を付けて保存"));  // no failure told
    ExpectNoPartFileIn(cwd_.path());
    fs::remove(Disk(base + ".png"));
    fs::remove(Disk(base + ".SYM"));
  }
}

// A symbol file name that leads to the picture's own file (a link to it, a
// chain of links, a second name of the file, or a link to the name the new
// picture gets) is refused before anything is written: the symbol file
// would go over the picture.
TEST_F(FilesProgram, ASaveWhoseSymbolFileIsThePictureWritesNothingAndSaysWhy) {
  TypedWindow("s");
  const int win = CurWin;
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char* what;
    bool pictureStands;  // pic.png holds `old` before the save
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to the picture", true, [&] { fs::create_symlink("pic.png", Disk("pic.SYM")); }},
      {"a chain of links to it", true,
       [&] {
         fs::create_symlink("step", Disk("pic.SYM"));
         fs::create_symlink(Disk("pic.png"), Disk("step"));
       }},
      {"a second name of it", true, [&] { fs::create_hard_link(Disk("pic.png"), Disk("pic.SYM")); }},
      {"a link to the new picture's name", false, [&] { fs::create_symlink("pic.png", Disk("pic.SYM")); }},
      {"both links to one new file", false,
       [&] {
         fs::create_directory(Disk("sub"));
         fs::create_symlink("sub/one.png", Disk("pic.png"));
         fs::create_symlink("./sub/../sub/one.png", Disk("pic.SYM"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove_all(e.path());
    if (c.pictureStands) WriteFile(Disk("pic.png"), old);
    c.plant();
    std::vector<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(cwd_.path())) before.push_back(e.path().string());
    vforms::PutClipboardText("before");
    SaveAs(win, Cp("pic.png"));
    ExpectSaveFailed(Cp("pic.SYM") +
                     J(" (記号ファイル) は画像と同じファイルを指しているため、保存しませんでした。何も変えていません。"));
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(cwd_.path())) after.push_back(e.path().string());
    EXPECT_EQ(after, before);
    if (c.pictureStands) {
      EXPECT_EQ(ReadFile(Disk("pic.png")), old);
    }
    EXPECT_EQ(vforms::ClipboardText(), "before");
  }
  // A symbol file link to another file is written through as always.
  for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove_all(e.path());
  WriteFile(Disk("other.SYM"), old);
  fs::create_symlink("other.SYM", Disk("pic.SYM"));
  SaveAs(win, Cp("pic.png"));
  const Bytes sym = ReadFile(Disk("other.SYM"));
  ASSERT_GT(sym.size(), 243u);
  EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(win));
  EXPECT_TRUE(fs::is_symlink(Disk("pic.SYM")));
}

// A new file that cannot be given its mode (the old file's permission bits,
// or a new file's) does not replace the old one, which stays as it was, and
// the box says so; a part file that cannot be made its owner's alone is no
// part file at all.
TEST_F(FilesProgram, AFileThatCannotTakeItsModeKeepsTheOldOneAndSaysSo) {
  TypedWindow("m");
  const int win = CurWin;
  SaveAs(win, Cp("mode.png"));
  TypedWindow("mm");
  const int edited = CurWin;
  ASSERT_EQ(::chmod(Disk("mode.png").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(Disk("mode.SYM").c_str(), 0640), 0);
  const Bytes picture = ReadFile(Disk("mode.png")), sym = ReadFile(Disk("mode.SYM"));
  // The save's fchmod calls in turn: the picture's part file made, given its
  // mode; the symbol file's likewise.
  struct Case {
    int failsAt;
    bool pictureKept, symKept;
    std::string told;
  };
  const Case cases[] = {
      {1, true, true, Cp("mode.png") + J(" を書き込めませんでした。元のファイルはそのままです。")},
      {2, true, true,
       Cp("mode.png") + J(" にアクセス権を設定できないため、書き込みませんでした。元のファイルはそのままです。")},
      {3, false, true, Cp("mode.SYM") + J(" (記号ファイル) を書き込めませんでした。画像は保存されています。")},
      {4, false, true,
       Cp("mode.SYM") + J(" (記号ファイル) にアクセス権を設定できないため、書き込みませんでした。画像は保存されています。")},
      {5, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failsAt);
    WriteFile(Disk("mode.png"), picture);
    WriteFile(Disk("mode.SYM"), sym);
    vforms::ClearUiLog();
    fchmodCalls = 0;
    fchmodFailsAt = c.failsAt;
    SaveAs(edited, Cp("mode.png"));
    fchmodFailsAt = 0;
    EXPECT_EQ(ReadFile(Disk("mode.png")) == picture, c.pictureKept);
    EXPECT_EQ(ReadFile(Disk("mode.SYM")) == sym, c.symKept);
    struct stat st;
    ASSERT_EQ(::stat(Disk("mode.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(Disk("mode.SYM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (c.told.empty()) {
      EXPECT_EQ(MessageBoxes(J("保存の失敗")), 0);
    } else {
      ExpectSaveFailed(c.told);
    }
    ExpectNoPartFileIn(cwd_.path());
  }
}

// A write of the picture as BMP, or of the symbol file, that the system
// refuses for want of memory is told as a save that ran out of memory, and
// the file saved over stays as it was.
TEST_F(FilesProgram, AWriteRefusedForMemorySaysSoAndKeepsTheOldFile) {
  TypedWindow("w");
  SaveAs(CurWin, Cp("mem.bmp"));
  const Bytes picture = ReadFile(Disk("mem.bmp")), sym = ReadFile(Disk("mem.SYM"));
  TypedWindow("ww");
  const int win = CurWin;
  struct Case {
    const char* refused;  // the writes to files of this name fail
    bool pictureKept;
    std::string told;
  };
  const Case cases[] = {
      {"mem.bmp~part-", true, Cp("mem.bmp") + J(" を書き込むメモリーが確保出来ません。元のファイルはそのままです。")},
      {"mem.SYM~part-", false,
       Cp("mem.SYM") + J(" (記号ファイル) を書き込むメモリーが確保出来ません。画像は保存されています。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    WriteFile(Disk("mem.bmp"), picture);
    vforms::ClearUiLog();
    writesWantMemory = c.refused;
    SaveAs(win, Cp("mem.bmp"));
    writesWantMemory = nullptr;
    EXPECT_EQ(ReadFile(Disk("mem.bmp")) == picture, c.pictureKept);
    EXPECT_EQ(ReadFile(Disk("mem.SYM")), sym);
    ExpectSaveFailed(c.told);
    ExpectNoPartFileIn(cwd_.path());
  }
}

TEST_F(FilesProgram, ASymbolFileOfAnotherCaseIsReplacedNotDoubled) {
  TypedWindow("f");
  WriteFile(Disk("eq.sym"), {1, 2, 3});
  SaveAs(CurWin, Cp("eq.png"));
  EXPECT_EQ(ReadFile(Disk("eq.sym")).size(), 336u);
  EXPECT_FALSE(fs::exists(Disk("eq.SYM")) && fs::exists(Disk("eq.sym")) &&
               !fs::equivalent(Disk("eq.SYM"), Disk("eq.sym")));
}

TEST_F(FilesProgram, AClipboardBitmapBecomesAPastedImageWindow) {
  CopyRgb3x2Bitmap();
  const int messages = static_cast<int>(vforms::UiLog().size());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ClipFormat = 2;
    files::PasteClipboardBitmap();
    ASSERT_EQ(PasteReady, -1);
    EXPECT_EQ(ReadFile(Disk("wkkk&oo1&.bmp")).size(), 78u);
    WinRec.at(NextWinIdx).Origin = kOriginPaste;
    NewElemKind = kKindTyped;
    NewElemAux = 0;
    const std::int16_t next = NextWinIdx;
    files::CreateBitmapFontWindow();
    ASSERT_EQ(CurWin, next);
    const FontWindowRecord& rec = WinRec[CurWin];
    EXPECT_EQ(+rec.Origin, kOriginPaste);
    EXPECT_EQ(+rec.TypeBits, kTypeBitmap);
    EXPECT_EQ(+rec.ElementCount, 1);
    EXPECT_EQ(+rec.ListBytes, 42);
    EXPECT_EQ(+rec.SourceSlot, 0);
    const Bytes list = ListOf(CurWin);
    EXPECT_EQ(+ReadHeaderBytes(list.data()).Kind, kKindTyped);
    EXPECT_EQ(Bytes(list.begin() + 24, list.end()), Rgb3x2Element());
    EXPECT_EQ(Forms[CurWin]->Left(), 224);
    EXPECT_EQ(Forms[CurWin]->Top(), 8);
    ASSERT_TRUE(vforms::OpenClipboard(0));
    EXPECT_NE(vforms::GetClipboardData(vforms::CF_BITMAP), 0u);  // still the clipboard's
    vforms::CloseClipboard();
  }
  // Text first on the clipboard, or an emptied clipboard: no picture, no message.
  ClipFormat = 1;
  files::PasteClipboardBitmap();
  EXPECT_EQ(PasteReady, 0);
  ASSERT_TRUE(vforms::OpenClipboard(0));
  vforms::EmptyClipboard();
  vforms::CloseClipboard();
  ClipFormat = 2;
  files::PasteClipboardBitmap();
  EXPECT_EQ(PasteReady, 0);
  EXPECT_EQ(static_cast<int>(vforms::UiLog().size()), messages);
}

// A clipboard bitmap makes the window an imported picture makes, and is
// priced as an import is: larger ones are not pasted (no message, as for any
// bitmap the paste cannot take), whatever sides an element could hold.
TEST_F(FilesProgram, AClipboardBitmapIsPricedAsAnImportIs) {
  const Bytes marker = {'k', 'e', 'e', 'p'};
  struct Case {
    int w, h;
    bool pasted;
  } cases[] = {{5793, 5793, false}, {32767, 1025, false}, {1025, 32767, false}, {2, 32767, true}, {32767, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ASSERT_EQ(files::ImportFitsMemory(c.w, c.h), c.pasted);
    {
      vforms::Picture pic = vforms::Picture::New(c.w, c.h);
      ASSERT_TRUE(vforms::OpenClipboard(0));
      vforms::EmptyClipboard();
      vforms::SetClipboardData(vforms::CF_BITMAP, pic.Detach());
      vforms::CloseClipboard();
    }
    WriteFile(Disk("wkkk&oo1&.bmp"), marker);
    const std::size_t messages = vforms::UiLog().size();
    const std::size_t notes = vplat::EventsOf(vplat::EventKind::Note).size();
    ClipFormat = 2;
    files::PasteClipboardBitmap();
    EXPECT_EQ(PasteReady, c.pasted ? -1 : 0);
    EXPECT_EQ(files::ImageRows.Empty(), !c.pasted);
    if (c.pasted) {
      EXPECT_EQ(files::ImageRows.width, c.w);
      EXPECT_EQ(files::ImageRows.height, c.h);
      EXPECT_EQ(ReadFile(Disk("wkkk&oo1&.bmp")).size(), 54 + files::Stride24(c.w) * static_cast<std::size_t>(c.h));
    } else {
      EXPECT_EQ(ReadFile(Disk("wkkk&oo1&.bmp")), marker);
      const auto logged = vplat::EventsOf(vplat::EventKind::Note);
      ASSERT_EQ(logged.size(), notes + 1);
      EXPECT_NE(logged.back().text.find(std::to_string(c.w) + " x " + std::to_string(c.h)), std::string::npos);
    }
    EXPECT_EQ(vforms::UiLog().size(), messages);
    files::ImageRows = files::ImageRowSet{};
    ASSERT_TRUE(vforms::OpenClipboard(0));
    vforms::EmptyClipboard();
    vforms::CloseClipboard();
  }
}

TEST_F(FilesProgram, TypedTextSavedAsPngReopensAsTheSameWindow) {
  TypedWindow("a+b");
  const int win = CurWin;
  const Bytes elements = ListOf(win);
  const std::int16_t origin = WinRec[win].Origin;
  SaveAs(win, Cp("road.png"));
  ASSERT_TRUE(fs::exists(Disk("road.png")));
  Close(win);
  Open(Cp("road.png"));
  ASSERT_NE(CurWin, win);
  const FontWindowRecord& rec = WinRec[CurWin];
  EXPECT_EQ(+rec.TypeBits, kTypeText);  // rebuilt from the symbol file, not imported
  EXPECT_EQ(+rec.Origin, kOriginSymbolFile);
  EXPECT_NE(origin, kOriginSymbolFile);
  EXPECT_EQ(ListOf(CurWin, 0), elements);
  EXPECT_EQ(ListOf(CurWin, 1), elements);
  EXPECT_EQ(GetTextField(rec.FileName), "road.png");
  EXPECT_EQ(SourceFiles[rec.SourceSlot], Cp("road.png"));
  // Saved again in place, it is the same file and symbol file.
  const Bytes sym = ReadFile(Disk("road.SYM"));
  CaptureWindowBitmap();
  files::SaveFontWindow();
  const Bytes again = ReadFile(Disk("road.SYM"));
  EXPECT_EQ(Bytes(again.begin() + 243, again.end()), Bytes(sym.begin() + 243, sym.end()));
}

TEST_F(FilesProgram, CharactersAndARootSavedAreRebuiltWithTheSameElements) {
  std::vector<CharBoxInput> boxes = {{"x", 0, 10, 12, 14}, {"\x81\xE3", 16, 0, 40, 24}, {"2", 60, 6, 10, 16}};
  ASSERT_TRUE(BuildFontWindowFromBoxes(boxes));
  WinRec[NextWinIdx].Origin = kOriginComposed;
  ASSERT_TRUE(RenderFontWindowUnscaled());
  ASSERT_TRUE(CreateWindowFromWorkBitmap());
  const int win = CurWin;
  const Bytes elements = ListOf(win);
  SaveAs(win, Cp("mix.bmp"));
  Open(Cp("mix.bmp"));
  ASSERT_NE(CurWin, win);
  EXPECT_EQ(+WinRec[CurWin].ElementCount, 3);
  EXPECT_EQ(+WinRec[CurWin].RootCount, 1);
  EXPECT_EQ(ListOf(CurWin, 0), elements);
}

// A symbol file beside a picture that the open refused is the user's, maybe
// to be mended: saving the picture in place (or under its own name) moves it
// aside as "<name>.refused" instead of writing over it, and only once; the
// picture's own new symbol file is then written as always.
TEST_F(FilesProgram, ASymbolFileRefusedAtOpeningIsKeptWhenThePictureIsSavedInPlace) {
  const Bytes list = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes good = files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size());
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes sym;
  };
  const Case cases[] = {
      {"first 4 bytes damaged", with([](Bytes& b) { std::fill(b.begin(), b.begin() + 4, 0xEE); })},
      {"cut short in the list", with([](Bytes& b) { b.resize(b.size() - 1); })},
      {"cut short in the record", with([](Bytes& b) { b.resize(100); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove(e.path());
    WriteThroughLibrary("t7.png", "DIBtoPNG");
    WriteFile(Disk("t7.SYM"), c.sym);
    Open(Cp("t7.png"));
    const int win = CurWin;
    ASSERT_EQ(+WinRec[win].TypeBits, kTypeBitmap);  // the picture was imported
    CaptureWindowBitmap();
    files::SaveFontWindow();
    EXPECT_EQ(ReadFile(Disk("t7.SYM.refused")), c.sym);
    EXPECT_EQ(StatusNote(), J("使えない記号ファイル t7.SYM を t7.SYM.refused に移しました"));
    // The handling of the window the save was chosen in ends, emptying the
    // bar: the note is shown again.
    HostForm = 0;
    ClearWindowStatus();
    EXPECT_EQ(StatusNote(), J("使えない記号ファイル t7.SYM を t7.SYM.refused に移しました"));
    const Bytes written = ReadFile(Disk("t7.SYM"));
    ASSERT_GT(written.size(), 243u);
    EXPECT_EQ(Bytes(written.begin() + 243, written.end()), ListOf(win));
    // The second save writes over the program's own new file.
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmap();
    files::SaveFontWindow();
    EXPECT_EQ(ReadFile(Disk("t7.SYM.refused")), c.sym);
    EXPECT_FALSE(fs::exists(Disk("t7.SYM.refused-2")));
    EXPECT_EQ(ReadFile(Disk("t7.SYM")), written);
  }
  // A name already taken by a file kept before is not written over either;
  // save as under the picture's own name keeps the refused file too.
  const Bytes earlier = {1, 2, 3};
  fs::remove(Disk("t7.SYM"));
  WriteFile(Disk("t7.SYM.refused"), earlier);
  WriteFile(Disk("t7.sym"), cases[0].sym);  // another letter case on disk
  Open(Cp("t7.png"));
  SaveAs(CurWin, Cp("t7.png"));
  EXPECT_EQ(ReadFile(Disk("t7.SYM.refused")), earlier);
  EXPECT_EQ(ReadFile(Disk("t7.sym.refused-2")), cases[0].sym);
  EXPECT_EQ(StatusNote(), J("使えない記号ファイル t7.sym を t7.sym.refused-2 に移しました"));
  // The next open takes the note back.
  Open(Cp("t7.png"));
  EXPECT_EQ(StatusNote(), "");
  EXPECT_EQ(vforms::UiLog().back().Get("title"), J("名前を付けて保存"));
}

// The ordinary roads write over what lies beside the picture as before: a
// picture with no symbol file, and one whose symbol file is a saved picture
// window's own (refused at opening only for its image element).
TEST_F(FilesProgram, ASymbolFileTheOpenUsedOrPassedOverIsWrittenOverAsBefore) {
  WriteThroughLibrary("p.png", "DIBtoPNG");
  Open(Cp("p.png"));
  const int win = CurWin;
  CaptureWindowBitmap();
  files::SaveFontWindow();
  const Bytes own = ReadFile(Disk("p.SYM"));
  ASSERT_GT(own.size(), 243u);
  Close(win);
  Open(Cp("p.png"));
  ASSERT_EQ(+WinRec[CurWin].TypeBits, kTypeBitmap);
  CaptureWindowBitmap();
  files::SaveFontWindow();
  EXPECT_EQ(ReadFile(Disk("p.SYM")), own);
  for (const auto& e : fs::directory_iterator(cwd_.path()))
    EXPECT_EQ(e.path().string().find(".refused"), std::string::npos) << e.path();
}

// The open reads "<base>.sym" in whatever letter case the disk has it (the
// exact spelling first); the save writes that same file, or "<base>.SYM" when
// there is none, so that an open, a save and the next open all meet one file.
// A file of the other spelling beside it is never touched.
TEST_F(FilesProgram, TheSaveWritesTheSymbolFileTheOpenReads) {
  const Bytes list = TextElementBytes("q", 0, 4, 11, 14);
  const Bytes other = files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size());
  const Bytes otherToo = [&] {
    const Bytes l = TextElementBytes("r", 0, 4, 11, 14);
    return files::SymbolFileBytes(RecordFor(l, 1, kTypeText), l.data(), l.size());
  }();
  Bytes damaged = other;
  std::fill(damaged.begin(), damaged.begin() + 4, 0xEE);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> beside;
    std::string written;  // the symbol file the save writes
    std::string aside;    // where the refused one went ("" : nothing refused)
  };
  const Case cases[] = {
      {"both spellings, the one read refused", {{"pic.sym", damaged}, {"pic.SYM", other}}, "pic.sym",
       "pic.sym.refused"},
      {"both spellings, the one read usable", {{"pic.sym", other}, {"pic.SYM", otherToo}}, "pic.sym", ""},
      {"the spelling a save wrote before", {{"pic.SYM", damaged}}, "pic.SYM", "pic.SYM.refused"},
      {"a spelling of the user's", {{"Pic.Sym", other}}, "Pic.Sym", ""},
      {"none", {}, "pic.SYM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove(e.path());
    WriteThroughLibrary("pic.png", "DIBtoPNG");
    for (const auto& [name, bytes] : c.beside) WriteFile(Disk(name), bytes);
    Open(Cp("pic.png"));
    TypedWindow("ab");
    const int win = CurWin;
    const Bytes elements = ListOf(win);
    SaveAs(win, Cp("pic.png"));
    const Bytes written = ReadFile(Disk(c.written));
    ASSERT_GT(written.size(), 243u);
    EXPECT_EQ(Bytes(written.begin() + 243, written.end()), elements);
    std::vector<std::string> expected = {"pic.png", c.written};
    for (const auto& [name, bytes] : c.beside) {
      if (name == c.written) continue;
      EXPECT_EQ(ReadFile(Disk(name)), bytes) << name;  // the other spelling is left as it was
      expected.push_back(name);
    }
    if (!c.aside.empty()) {
      EXPECT_EQ(ReadFile(Disk(c.aside)), damaged);
      expected.push_back(c.aside);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(cwd_.path()), expected);
    // The next open rebuilds the saved window from that file.
    Close(win);
    Open(Cp("pic.png"));
    EXPECT_EQ(+WinRec[CurWin].TypeBits, kTypeText);
    EXPECT_EQ(ListOf(CurWin), elements);
    // And saved in place from there, it is the same file again.
    CaptureWindowBitmap();
    files::SaveFontWindow();
    const Bytes again = ReadFile(Disk(c.written));
    EXPECT_EQ(Bytes(again.begin() + std::min<std::size_t>(243, again.size()), again.end()), elements);
    EXPECT_EQ(NamesIn(cwd_.path()), expected);
  }
}

// A refusal holds for the file that was refused, not for its name: once an
// open has read the file at that name, or once another file stands there,
// the save writes over it like any symbol file the open used.
TEST_F(FilesProgram, OnlyTheFileTheOpenRefusedIsMovedAside) {
  const Bytes list = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes good = files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size());
  Bytes damaged = good;  // of the same size
  std::fill(damaged.begin(), damaged.begin() + 4, 0xEE);
  struct Case {
    const char* what;
    std::function<void(FilesProgram&)> then;  // what happens between the refusal and the save
    bool movedAside;
  };
  const Case cases[] = {
      {"left as it was", [](FilesProgram&) {}, true},
      {"left as it was and opened again (refused again)", [](FilesProgram& t) { Open(t.Cp("t.png")); }, true},
      {"mended, then opened",
       [&](FilesProgram& t) {
         WriteFile(t.Disk("t.SYM"), Join({good, {0}}));
         Open(t.Cp("t.png"));
       },
       false},
      // The same size and time as the refused file: only the open that read
      // it tells the two apart.
      {"mended in place keeping its time, then opened",
       [&](FilesProgram& t) {
         const auto time = fs::last_write_time(t.Disk("t.SYM"));
         std::fstream f(t.Disk("t.SYM"), std::ios::binary | std::ios::in | std::ios::out);
         f.write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
         f.close();
         fs::last_write_time(t.Disk("t.SYM"), time);
         Open(t.Cp("t.png"));
       },
       false},
      {"replaced by another file, not opened",
       [&](FilesProgram& t) {
         fs::remove(t.Disk("t.SYM"));
         WriteFile(t.Disk("t.SYM"), damaged);
       },
       false},
      {"moved away and back", [](FilesProgram& t) {
         fs::rename(t.Disk("t.SYM"), t.Disk("elsewhere"));
         fs::rename(t.Disk("elsewhere"), t.Disk("t.SYM"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove(e.path());
    WriteThroughLibrary("t.png", "DIBtoPNG");
    WriteFile(Disk("t.SYM"), damaged);
    Open(Cp("t.png"));
    const int win = CurWin;
    ASSERT_EQ(+WinRec[win].TypeBits, kTypeBitmap);
    c.then(*this);
    const Bytes there = ReadFile(Disk("t.SYM"));
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmap();
    files::SaveFontWindow();
    const Bytes written = ReadFile(Disk("t.SYM"));
    ASSERT_GT(written.size(), 243u);
    EXPECT_EQ(Bytes(written.begin() + 243, written.end()), ListOf(win));
    EXPECT_EQ(fs::exists(Disk("t.SYM.refused")), c.movedAside);
    if (c.movedAside) {
      EXPECT_EQ(ReadFile(Disk("t.SYM.refused")), there);
    }
  }
}

// A refused symbol file that is a link is kept by renaming the link itself
// beside the picture, and the file it points to stays where it is, as it is;
// a usable one is written through, where the link leads.
TEST_F(FilesProgram, ASymbolFileThatIsALinkIsMovedOrReplacedAsALink) {
  const Bytes damaged = {1, 2, 3};
  const Bytes list = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes good = files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size());
  const fs::path away = cwd_.path() / "away";
  fs::create_directory(away);
  fs::create_directory(Disk("keep"));
  struct Case {
    const char* what;
    fs::path target;      // where the link points, as written in it
    fs::path targetFile;  // the file that is
    Bytes held;
  };
  const Case cases[] = {
      {"refused, into another folder", away / "real.sym", away / "real.sym", damaged},
      {"refused, relative into a folder beside it", "keep/real.sym", Disk("keep/real.sym"), damaged},
      {"usable, into another folder", away / "real.sym", away / "real.sym", good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"t.png", "t.SYM", "t.SYM.refused"}) fs::remove(Disk(name));
    WriteThroughLibrary("t.png", "DIBtoPNG");
    WriteFile(c.targetFile, c.held);
    fs::create_symlink(c.target, Disk("t.SYM"));
    Open(Cp("t.png"));
    const bool refused = c.held == damaged;
    ASSERT_EQ(+WinRec[CurWin].TypeBits, refused ? kTypeBitmap : kTypeText);
    CaptureWindowBitmap();
    files::SaveFontWindow();
    EXPECT_EQ(NamesIn(c.targetFile.parent_path()), std::vector<std::string>{"real.sym"});
    EXPECT_GT(ReadFile(Disk("t.SYM")).size(), 243u);
    // A refused file's link is moved aside and a new file takes its name; a
    // usable one stays a link, and the file it leads to is written.
    EXPECT_EQ(fs::is_symlink(Disk("t.SYM")), !refused);
    if (refused)
      EXPECT_EQ(ReadFile(c.targetFile), c.held);
    else
      EXPECT_EQ(ReadFile(c.targetFile), ReadFile(Disk("t.SYM")));
    if (refused) {
      ASSERT_TRUE(fs::is_symlink(Disk("t.SYM.refused")));
      EXPECT_EQ(fs::read_symlink(Disk("t.SYM.refused")), c.target);
      EXPECT_EQ(StatusNote(), J("使えない記号ファイル t.SYM を t.SYM.refused に移しました"));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(Disk("t.SYM.refused"))));
    }
  }
}

// When the refused file cannot be moved aside (every name it could take is
// taken, by files, folders or links, in any letter case), the new symbol file
// is not written either: the refused file, the names taken and the saved
// picture are all kept, and the message says so.
TEST_F(FilesProgram, ARefusedSymbolFileThatCannotBeMovedIsKeptAndNothingIsWrittenOverIt) {
  const Bytes damaged = {1, 2, 3};
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> take;
  };
  const Case cases[] = {
      {"by files", [](const fs::path& p) { WriteFile(p, {9}); }},
      {"by folders", [](const fs::path& p) { fs::create_directory(p); }},
      {"by links that lead nowhere", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
      {"in another letter case",
       [](const fs::path& p) {
         std::string name = p.filename().string();
         for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         WriteFile(p.parent_path() / name, {9});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove_all(e.path());
    WriteThroughLibrary("t.png", "DIBtoPNG");
    WriteFile(Disk("t.SYM"), damaged);
    for (int n = 1; n <= 999; ++n) c.take(Disk(n == 1 ? "t.SYM.refused" : "t.SYM.refused-" + std::to_string(n)));
    const std::vector<std::string> before = NamesIn(cwd_.path());
    Open(Cp("t.png"));
    ASSERT_EQ(+WinRec[CurWin].TypeBits, kTypeBitmap);
    TypedWindow("z");
    SaveAs(CurWin, Cp("t.png"));
    EXPECT_EQ(ReadFile(Disk("t.SYM")), damaged);
    EXPECT_EQ(NamesIn(cwd_.path()), before);  // nothing more, nothing less; no "~part" left
    EXPECT_TRUE(StartsWith(ReadFile(Disk("t.png")), {0x89, 'P', 'N', 'G'}));
    ASSERT_FALSE(vforms::UiLog().empty());
    const vforms::UiRecord& box = vforms::UiLog().back();
    EXPECT_EQ(box.Get("title"), J("保存の失敗"));
    EXPECT_EQ(box.Get("text"), Cp("t.SYM") + J(" (使えなかった記号ファイル) を別の名前に移せないため、記号ファイルを書き込んでいません。画像は保存されています。"));
    EXPECT_EQ(StatusNote().find("refused"), std::string::npos) << StatusNote();
  }
}

// The note the status bar keeps for a refused picture, a symbol file passed
// over or a refused symbol file moved aside belongs to that open or save (the
// open's own window included): a window made afterwards (a paste, typed text)
// or a later save that is done forgets it, and it neither stays in the bar
// nor comes back when a window's handling empties the bar.
TEST_F(FilesProgram, TheKeptNoteIsForgottenWhenAWindowIsMadeOrASaveIsDone) {
  struct Note {
    const char* what;
    std::function<void(FilesProgram&)> say;
    std::string text;
  };
  const Bytes damaged(100, 0xEE);
  const Note notes[] = {
      {"a picture too large",
       [](FilesProgram& t) {
         t.WriteFile(t.Disk("big.png"), GreyPng(8192, 8192));
         t.Open(t.Cp("big.png"));
       },
       J("画像 big.png は大きすぎて開けません（8192 x 8192 ピクセル）")},
      {"a symbol file passed over by the open",
       [&damaged](FilesProgram& t) {
         t.WriteThroughLibrary("t7.png", "DIBtoPNG");
         t.WriteFile(t.Disk("t7.SYM"), damaged);
         t.Open(t.Cp("t7.png"));
       },
       J("記号ファイル t7.SYM を使えません：途中で切れています")},
      {"a refused symbol file moved aside",
       [&damaged](FilesProgram& t) {
         t.WriteThroughLibrary("t7.png", "DIBtoPNG");
         t.WriteFile(t.Disk("t7.SYM"), damaged);
         t.Open(t.Cp("t7.png"));
         CaptureWindowBitmap();
         files::SaveFontWindow();
       },
       J("使えない記号ファイル t7.SYM を t7.SYM.refused に移しました")},
  };
  struct After {
    const char* what;
    std::function<void(FilesProgram&, int window)> act;
  };
  const After afters[] = {
      {"a paste",
       [](FilesProgram&, int) {
         CopyRgb3x2Bitmap();
         ClipFormat = 2;
         files::PasteClipboardBitmap();
         WinRec.at(NextWinIdx).Origin = kOriginPaste;
         NewElemKind = kKindTyped;
         NewElemAux = 0;
         files::CreateBitmapFontWindow();
       }},
      {"a new window", [](FilesProgram&, int) { TypedWindow("ab"); }},
      {"a later save",
       [](FilesProgram&, int window) {
         CurWin = static_cast<std::int16_t>(window);
         CaptureWindowBitmap();
         files::SaveFontWindow();
         Bmp[18].Release();
       }},
  };
  for (const Note& n : notes)
    for (const After& a : afters) {
      SCOPED_TRACE(std::string(n.what) + ", then " + a.what);
      for (const auto& e : fs::directory_iterator(cwd_.path())) fs::remove(e.path());
      // A window saved in place, made before the note.
      TypedWindow("x");
      const int saved = CurWin;
      SaveAs(saved, Cp("x.png"));
      n.say(*this);
      ASSERT_EQ(StatusNote(), n.text);
      HostForm = 0;
      ClearWindowStatus();
      ASSERT_EQ(StatusNote(), n.text);  // kept while nothing else happens
      MainLoopPass();
      ASSERT_EQ(StatusNote(), n.text);
      const std::int16_t next = NextWinIdx;
      a.act(*this, saved);
      MainLoopPass();
      EXPECT_EQ(StatusNote(), "");
      EXPECT_EQ(KeptStatusNote(), "");
      ClearWindowStatus();
      EXPECT_EQ(StatusNote(), "");
      EXPECT_EQ(NextWinIdx, std::string(a.what) == "a later save" ? next : next + 1);
    }
}
