// The program's own work files (the work picture "wkkk&oo1&.bmp", the name
// its temporary had, "wkkk&oo1&.bmp.tmp~", and the extended-symbol copy
// "WK.SYM") are made afresh at every use: a link at the name is removed as the
// link, never written through; a FIFO there is never opened, and the work that
// needs the file is refused with a message that says why. Nothing outside the
// program's folder is made or changed.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "editing/clipboard.h"
#include "files/texts.h"
#include "ground/status.h"
#include "ground/workfiles.h"
#include "palettes/palettes.h"
#include "program_fixture.h"
#include "tests/support/fifo_rescue.h"

using namespace velmora;
using namespace filestest;
using testsupport::FifoRescue;

namespace {

constexpr const char* kWorkPicture = "wkkk&oo1&.bmp";
constexpr const char* kOldTemporary = "wkkk&oo1&.bmp.tmp~";
constexpr const char* kWorkSymbol = "WK.SYM";

// What stands at p itself (a link as the link): kind, inode, and where a link
// leads.
struct Entry {
  mode_t kind = 0;
  ino_t inode = 0;
  std::string link;
  bool operator==(const Entry& o) const { return kind == o.kind && inode == o.inode && link == o.link; }
};
Entry EntryAt(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return {};
  Entry e{static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino, {}};
  if (S_ISLNK(st.st_mode)) e.link = fs::read_symlink(p).string();
  return e;
}

// Everything in a folder: each name, what stands there and a regular file's
// bytes.
using Snapshot = std::vector<std::tuple<std::string, mode_t, ino_t, Bytes>>;
Snapshot SnapshotOf(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir)) {
    const Entry at = EntryAt(e.path());
    s.emplace_back(e.path().filename().string(), at.kind, at.inode,
                   at.kind == S_IFREG ? FilesProgram::ReadFile(e.path()) : Bytes{});
  }
  std::sort(s.begin(), s.end());
  return s;
}

std::pair<std::string, std::string> LastBox() {
  if (vforms::UiLog().empty()) return {};
  const vforms::UiRecord& r = vforms::UiLog().back();
  return {r.Get("title"), r.Get("text")};
}

}  // namespace

// A FIFO, a link to a FIFO, a dangling link and a link to a file elsewhere at
// each work file's name, before an import of each format, a save of each
// format, a hover over the extended palette, a copy of a window and a paste of
// a bitmap. A wait on a FIFO would be ended after 3 s and fail the case.
TEST_F(FilesProgram, WorkFilesAreMadeAfreshWhateverStandsAtTheirNames) {
  // WK.SYM goes to this test's folder, the program's folder here.
  WorkFileDir = vplat::ToProgramPath(cwd_.path().string()) + "\\";
  const fs::path away = cwd_.path() / "away";
  fs::create_directory(away);
  ASSERT_EQ(::mkfifo((away / "fifo").c_str(), 0600), 0);
  WriteFile(away / "file", {'k', 'e', 'e', 'p'});

  WriteFile(Disk("pic.bmp"), Rgb3x2());
  WriteThroughLibrary("pic.jpg", "DIBtoJPG");
  WriteThroughLibrary("pic.png", "DIBtoPNG");
  WriteThroughLibrary("pic.gif", "DIBtoGIF");
  TypedWindow("w");
  const int typed = CurWin;
  Open(Cp("pic.bmp"));
  const int image = CurWin;
  ASSERT_EQ(+WinRec[image].TypeBits, kTypeBitmap);

  using vplat::WorkFileFault;
  const std::string told = WorkFileErrorTitle(), saveFailed = J("保存の失敗");
  struct Operation {
    std::string what;
    std::set<std::string> makes;  // the work files it makes
    bool needs;                   // refused when its work file cannot be made
    std::function<bool()> run;    // true when it did its work
    // The message of a work file refused: the box's title and text, or the
    // status bar's texts.
    std::function<std::pair<std::string, std::string>()> expected;
    std::function<std::pair<std::string, std::string>()> shown;
    // Refused, it leaves what it works on as it was.
    std::function<bool()> intact = [] { return true; };
  };
  auto box = [&told] { return std::pair{told, WorkFileNotWritten(kWorkPicture, WorkFileFault::NotAFile) + J("。")}; };
  std::vector<Operation> ops;
  for (const char* ext : {"bmp", "jpg", "png", "gif"}) {
    const std::string name = std::string("pic.") + ext;
    // The library's formats are converted through the work picture, and
    // cannot be opened without it; a BMP is read as it is.
    const bool converted = std::string(ext) != "bmp";
    ops.push_back({"an import of " + name, converted ? std::set<std::string>{kWorkPicture} : std::set<std::string>{},
                   true,
                   [this, name] {
                     const std::int16_t next = NextWinIdx;
                     Open(Cp(name));
                     if (NextWinIdx != next + 1) return false;
                     Close(next);
                     return true;
                   },
                   box, LastBox});
  }
  for (const char* ext : {"bmp", "dib", "jpg", "png", "gif"}) {
    const std::string name = std::string("out.") + ext;
    const bool converted = std::string(ext) != "bmp" && std::string(ext) != "dib";
    ops.push_back({"a save as " + name, converted ? std::set<std::string>{kWorkPicture} : std::set<std::string>{},
                   true,
                   [this, name, typed] {
                     // Over an older file of the name.
                     fs::remove(Disk("out.SYM"));
                     WriteFile(Disk(name), {'o', 'l', 'd'});
                     SaveAs(typed, Cp(name));
                     return fs::is_regular_file(fs::symlink_status(Disk(name))) && ReadFile(Disk(name)).size() > 4;
                   },
                   [this, name, saveFailed] {
                     return std::pair{saveFailed, files::text::WorkFileRefusedSave(Cp(name), WorkFileFault::NotAFile)};
                   },
                   LastBox,
                   [this, name] { return ReadFile(Disk(name)) == Bytes{'o', 'l', 'd'} && !fs::exists(Disk("out.SYM")); }});
  }
  ops.push_back({"a hover over the extended palette", {kWorkSymbol}, true,
                 [] {
                   FormIdx = kExtPalette;
                   HoverCell = 0;
                   PreviewReady = false;
                   PreviewExtendedSymbol();
                   return PreviewReady;
                 },
                 // Across the status bar, and in its part 0.
                 [] {
                   const std::string line = WorkFileNotWritten(kWorkSymbol, WorkFileFault::NotAFile);
                   return std::pair{line, line};
                 },
                 [] { return std::pair{StatusLineShown(), vforms::StatusBarText(StatusHwnd[0], 0)}; }});
  ops.push_back({"a copy of an image window", {kWorkPicture}, true,
                 [image] {
                   vforms::ResetClipboard();
                   CurWin = static_cast<std::int16_t>(image);
                   editing::CopyFontWindowToClipboard();
                   return vforms::IsClipboardFormatAvailable(vforms::CF_BITMAP) != FALSE;
                 },
                 box, LastBox});
  ops.push_back({"a paste of a bitmap", {kWorkPicture}, true,
                 [] {
                   CopyRgb3x2Bitmap();
                   ClipFormat = 2;
                   files::PasteClipboardBitmap();
                   const bool pasted = PasteReady == -1;
                   PasteReady = 0;
                   files::ImageRows = files::ImageRowSet{};
                   return pasted;
                 },
                 box, LastBox});

  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Kind kinds[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to a FIFO", [&](const fs::path& p) { fs::create_symlink(away / "fifo", p); }},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(away / "none", p); }},
      {"a link to a file elsewhere", [&](const fs::path& p) { fs::create_symlink(away / "file", p); }},
  };
  const Snapshot outside = SnapshotOf(away);
  for (const char* name : {kWorkPicture, kOldTemporary, kWorkSymbol})
    for (const Kind& kind : kinds)
      for (const Operation& op : ops) {
        SCOPED_TRACE(std::string(kind.what) + " at " + name + ", " + op.what);
        for (const char* n : {kWorkPicture, kOldTemporary, kWorkSymbol}) fs::remove(Disk(n));
        kind.make(Disk(name));
        const Entry planted = EntryAt(Disk(name));
        const bool fifo = planted.kind == S_IFIFO;
        const bool made = op.makes.count(name) != 0;
        vforms::ClearUiLog();
        ShowStatusLine("");
        // Only FIFOs are watched: the rescue would open a regular file too.
        std::vector<std::string> fifos = {(away / "fifo").string()};
        if (fifo) fifos.push_back(Disk(name).string());
        FifoRescue rescue(fifos, std::chrono::milliseconds(3000));
        const bool worked = op.run();
        const double took = rescue.Seconds();
        EXPECT_FALSE(rescue.Stop()) << "waited on a FIFO";
        EXPECT_LT(took, 2.0);
        EXPECT_EQ(SnapshotOf(away), outside) << "something outside the program's folder was made or changed";
        if (made && fifo) {
          // Refused, or done with the drawing kept in memory, and told why;
          // the FIFO stays.
          EXPECT_EQ(worked, !op.needs);
          EXPECT_EQ(op.shown(), op.expected());
          EXPECT_TRUE(op.intact());
          EXPECT_EQ(EntryAt(Disk(name)), planted);
        } else {
          EXPECT_TRUE(worked);
          EXPECT_EQ(MessageBoxes(told), 0);
          EXPECT_EQ(MessageBoxes(saveFailed), 0);
          if (made) {
            // The link went; a fresh file of the program's own, if any, stands there.
            const Entry now = EntryAt(Disk(name));
            EXPECT_TRUE(now.kind == 0 || now.kind == S_IFREG) << std::oct << now.kind;
          } else {
            EXPECT_EQ(EntryAt(Disk(name)), planted);
          }
        }
        fs::remove(Disk(name));
      }
  for (const char* n : {kWorkPicture, kOldTemporary, kWorkSymbol}) fs::remove(Disk(n));
}
