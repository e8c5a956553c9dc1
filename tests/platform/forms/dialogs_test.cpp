/*
 * Runs the scripted side of the message, file, colour and font dialogs and checks two results:
 * what the caller gets back, and what the log of shown dialogs records. A test queues answers
 * first, then opens the dialog, which uses them up in order; an answer the dialog refuses makes it
 * go on to the next one. The fixture replaces the dialogs' view of the disk with a small made-up
 * one, so most paths here need no real file. Path splitting, path resolving and filter matching
 * are also called directly, without a dialog.
 */
#include "platform/forms/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/cp932.h"
#include "platform/core/eventlog.h"
#include "platform/core/paths.h"
#include "platform/desktop/script.h"

#include "platform/forms/answers.h"
#include "platform/forms/description.h"

using namespace vforms;

namespace {

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no user at the screen, a dialog without a queued answer comes back as dismissed or
    // cancelled; several tests rely on this.
    SetUnattended(true);
    ClearAnswers();
    ClearUiLog();
    // The copy must be taken before the assignments below, because DialogFiles() gives access to
    // the one shared set of functions, not to a set of the test's own.
    saved = DialogFiles();
    DialogFiles().currentDir = [] { return std::string("C:\\work"); };
    DialogFiles().dirExists = [](const std::string& d) { return d == "C:\\work" || d == "C:\\pics"; };
    // Captures the fixture, so a test may fill the set after SetUp and the dialogs see it at once.
    // Names are compared exactly, upper and lower case included.
    DialogFiles().fileExists = [this](const std::string& p) { return files.count(p) != 0; };
  }
  void TearDown() override {
    // The shared functions outlive the fixture, and fileExists holds its address. Without this
    // step a later dialog would call into a destroyed object.
    DialogFiles() = saved;
    ClearAnswers();
  }
  DialogFileSystem saved;
  std::set<std::string> files;
};

}  // namespace

TEST_F(Dialogs, ScriptedMessageBoxAnswerIsReturnedAndLogged) {
  const std::string title = vplat::Utf8ToCp932("禁止");
  const std::string text = vplat::Utf8ToCp932("背景色とテキストカラーは別のカラーを指定して下さい");
  AnswerMessageBox(IDOK);
  EXPECT_EQ(MessageBoxA(77, text, title, MB_OK | MB_ICONSTOP), IDOK);
  AnswerMessageBox(IDNO);
  EXPECT_EQ(MessageBoxA(0, "q?", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Two boxes, two records. The size is asserted because the lines below index into the log.
  ASSERT_EQ(UiLog().size(), 2u);
  const UiRecord& r = UiLog()[0];
  EXPECT_EQ(r.kind, "messagebox");
  EXPECT_EQ(r.Get("title"), title);
  EXPECT_EQ(r.Get("text"), text);
  EXPECT_EQ(r.Get("buttons"), "ok");
  EXPECT_EQ(r.Get("icon"), "stop");
  EXPECT_EQ(r.Get("owner"), "77");
  EXPECT_EQ(r.Get("answer"), "1");
  EXPECT_EQ(UiLog()[1].Get("buttons"), "yesno");
  EXPECT_EQ(UiLog()[1].Get("icon"), "question");
  EXPECT_EQ(UiLog()[1].Get("answer"), "7");
  // The shared event log has both boxes too.
  auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
  // SetUp clears the UI log but not this one, so boxes of earlier tests may still be in it. The
  // test therefore asks for at least two and counts from the back: size - 2 is the first box,
  // back() the second.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2].title, title);
  EXPECT_EQ(boxes[boxes.size() - 2].text, text);
  EXPECT_EQ(boxes[boxes.size() - 2].a, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(boxes[boxes.size() - 2].answer, "OK");
  EXPECT_EQ(boxes.back().answer, "No");
}

TEST_F(Dialogs, UnansweredOrWrongAnswersGiveTheDismissedButton) {
  struct Case {
    UINT type;
    int scripted;  // 0: none
    int expected;
  } cases[] = {
      {MB_OK, 0, IDOK},
      {MB_OKCANCEL, 0, IDCANCEL},
      {MB_YESNOCANCEL, 0, IDCANCEL},
      {MB_YESNO, 0, IDYES},                   // no Esc: the default button
      {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {MB_YESNO, IDCANCEL, IDYES},            // a button the box lacks is refused
      {MB_OKCANCEL, IDOK, IDOK},
  };
  for (const auto& c : cases) {
    // Zero can stand for "none" because no button id is 0. In the MB_YESNO row scripted with
    // IDCANCEL, the answer is queued but the box has no such button, so the result is IDYES, as if
    // nothing had been scripted.
    if (c.scripted) AnswerMessageBox(c.scripted);
    EXPECT_EQ(MessageBoxA(0, "x", "y", c.type), c.expected) << c.type;
  }
}

TEST_F(Dialogs, FilterEntriesAndPatterns) {
  auto f = ParseFileFilter(vplat::Utf8ToCp932(
      "ビットマップ ファイル(*.BMP,*.DIB);ＪＰＥＧ     ファイル(*.JPG,*.JPEG);全てのファイル(*.*)"));
  // Semicolons separate the entries and commas separate the patterns inside the parentheses, so
  // the text gives three entries with 2, 2 and 1 patterns. The shown text keeps its parentheses.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].text, vplat::Utf8ToCp932("ビットマップ ファイル(*.BMP,*.DIB)"));
  EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.BMP", "*.DIB"}));
  EXPECT_EQ(f[1].patterns, (std::vector<std::string>{"*.JPG", "*.JPEG"}));
  EXPECT_EQ(f[2].patterns, (std::vector<std::string>{"*.*"}));
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.BMP", "a.bmp", true},   {"*.BMP", "a.bmpx", false}, {"*.JPG", "x.jpeg", false},
      {"*.JPEG", "X.JPEG", true}, {"*.*", "README", true},    {"a?c.*", "abc.txt", true},
      {"*.sym", "b.SYM", true},   {"*.BMP", "bmp", false},
  };
  // A pattern must cover the whole name, without regard to case: "*.BMP" takes "a.bmp" but neither
  // "a.bmpx" nor "bmp", which has no dot. "*.*" is the exception that also takes a name without a
  // dot, such as "README".
  for (const auto& c : cases) EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Dialogs, OpenDialogStartsInTheFolderOfTheLastPathAndNeedsAnExistingFile) {
  files = {"C:\\pics\\a.bmp"};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "C:\\pics\\last.bmp";
  ofn.lpstrTitle = "open";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // The three answers are used within one call: "missing.bmp" becomes C:\pics\missing.bmp, which
  // is not in the set; the box about it takes IDOK; the dialog, still open, then takes "a.bmp".
  AnswerFile(AnswerKind::OpenFile, "missing.bmp");  // refused: a "not found" box is shown
  AnswerMessageBox(IDOK);
  AnswerFile(AnswerKind::OpenFile, "a.bmp");
  EXPECT_TRUE(GetOpenFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\pics\\a.bmp");
  // The dialog's record is written when it closes, after that of the box shown meanwhile. So the
  // box is at index 0 and the dialog at the back.
  const UiRecord& r = UiLog().back();
  EXPECT_EQ(r.kind, "open");
  EXPECT_EQ(r.Get("dir"), "C:\\pics");
  EXPECT_EQ(r.Get("name"), "last.bmp");
  EXPECT_EQ(r.Get("refused"), "C:\\pics\\missing.bmp");
  EXPECT_EQ(UiLog()[0].kind, "messagebox");

  // "*.*" with no folder starts in the current directory; cancel gives FALSE.
  OPENFILENAMEA first;
  first.lpstrFile = "*.*";
  AnswerCancel(AnswerKind::OpenFile);
  EXPECT_FALSE(GetOpenFileNameA(first));
  // The structure is both input and output, and a cancel must leave the caller's text as it was.
  EXPECT_EQ(first.lpstrFile, "*.*");
  EXPECT_EQ(UiLog().back().Get("dir"), "C:\\work");
  EXPECT_EQ(UiLog().back().Get("answer"), "");
}

TEST_F(Dialogs, SaveDialogAsksBeforeReplacingAFile) {
  files = {"C:\\work\\old.bmp"};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "*.bmp";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  AnswerFile(AnswerKind::SaveFile, "old.bmp");
  AnswerMessageBox(IDNO);  // keep the old file: the dialog stays open
  AnswerFile(AnswerKind::SaveFile, "C:\\nofolder\\x.bmp");  // folder missing
  // The same name as the first answer, but this time the question about replacing the file is
  // answered with Yes, so it is accepted.
  AnswerFile(AnswerKind::SaveFile, "old.bmp");
  AnswerMessageBox(IDYES);
  EXPECT_TRUE(GetSaveFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\work\\old.bmp");
  // Refused paths are listed in order, joined by semicolons, and a No to the replace question
  // counts as a refusal. The second try at old.bmp succeeded, so it is not listed again.
  EXPECT_EQ(UiLog().back().Get("refused"), "C:\\work\\old.bmp;C:\\nofolder\\x.bmp");
  // Unanswered under test: cancelled.
  OPENFILENAMEA again;
  EXPECT_FALSE(GetSaveFileNameA(again));
}

// A name given in UTF-8 with characters CP932 cannot spell is refused with a
// box that says so, never changed into the name its "?"s make, even where a
// file of that name exists.
TEST_F(Dialogs, ANameWithoutACp932SpellingIsRefusedNotChanged) {
  // The name that the "?" spelling of the second case would give does exist, so a dialog that
  // looked up the converted name would find it and wrongly succeed.
  files = {"C:\\work\\na?ve?.png"};
  const struct {
    AnswerKind kind;
    const char* given;
    const char* refused;
    const char* taken;
  } cases[] = {
      {AnswerKind::SaveFile, "café.png", "C:\\work\\caf?.png", "C:\\work\\cafe.png"},
      {AnswerKind::OpenFile, "naïve€.png", "C:\\work\\na?ve?.png", "C:\\work\\na?ve?.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ClearUiLog();
    const bool save = c.kind == AnswerKind::SaveFile;
    vplat::Script s;
    s.Answer(save ? "save" : "open", c.given);
    // Only the save case gets a second, acceptable name. The open case runs out of answers after
    // the refusal and is cancelled, hence FALSE below.
    if (save) s.Answer("save", "cafe.png");
    vplat::RunScript(s);
    // The steps must have run before the dialog opens, since it takes its answers from the queue
    // they fill.
    vplat::RunScriptToEnd();
    OPENFILENAMEA ofn;
    ofn.lpstrTitle = "t";
    ofn.Flags = save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    EXPECT_EQ(save ? GetSaveFileNameA(ofn) : GetOpenFileNameA(ofn), save ? TRUE : FALSE);
    if (save) EXPECT_EQ(ofn.lpstrFile, c.taken);
    ASSERT_EQ(UiLog().size(), 2u);
    EXPECT_EQ(UiLog()[0].kind, "messagebox");
    EXPECT_EQ(UiLog()[0].Get("text"), UnspellableNameText(c.refused));
    EXPECT_EQ(UiLog()[0].Get("icon"), "exclamation");
    EXPECT_EQ(UiLog()[1].Get("refused"), c.refused);
    vplat::StopScript();
  }
}

// The dialogs' own view of the disk: what stands at a name and is no folder
// is found (a FIFO, a device, a link to one: the program that asked refuses
// it as it refuses a file that is no picture), and a listed name that CP932
// cannot spell is marked.
TEST_F(Dialogs, TheDiskAsTheDialogsSeeIt) {
  namespace fs = std::filesystem;
  // This test needs the real disk, so it puts the original functions back in place of the
  // fixture's made-up ones.
  DialogFiles() = saved;
  std::string made = (fs::temp_directory_path() / "vforms_dialogs_XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the string itself, so the folder's name is known only after
  // this call, and everything below must use the changed string.
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  // Removes the folder even when an ASSERT leaves the test early. The error_code form of
  // remove_all reports a failure through ec rather than throwing from a destructor.
  struct Removed {
    fs::path p;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } removed{made};
  const fs::path dir(made);
  std::ofstream(dir / "plain.png") << "x";
  std::ofstream(dir / "café.png") << "x";
  fs::create_directory(dir / "résumé");
  fs::create_directory(dir / "sub");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.png");
  // The target does not exist, so fileExists answers false for this link, yet the listing below
  // still shows its name.
  fs::create_symlink("nowhere.png", dir / "gone.png");
  const std::string at = vplat::ToProgramPath(made);
  const struct {
    const char* name;
    bool file, folder;
  } cases[] = {
      {"plain.png", true, false}, {"pipe.png", true, false}, {"zero.png", true, false},
      {"gone.png", false, false}, {"sub", false, true},       {"missing.png", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DialogFiles().fileExists(at + "\\" + c.name), c.file);
    EXPECT_EQ(DialogFiles().dirExists(at + "\\" + c.name), c.folder);
  }
  auto names = [](const std::vector<ListedName>& listed) {
    std::string out;
    for (const ListedName& n : listed) out += n.name + (n.spellable ? "" : "(x)") + " ";
    return out;
  };
  // The flag selects folders (true) or everything else (false), in sorted order. Each é has no
  // CP932 spelling and becomes "?", so "résumé" is listed as "r?sum?" and marked (x).
  EXPECT_EQ(names(DialogFiles().list(at, true)), "r?sum?(x) sub ");
  EXPECT_EQ(names(DialogFiles().list(at, false)), "caf?.png(x) gone.png pipe.png plain.png zero.png ");
}

TEST_F(Dialogs, ColorDialogStartsFromTheGivenColourAndKeepsCustomColours) {
  CHOOSECOLORA cc;
  cc.Flags = CC_RGBINIT;
  // With CC_RGBINIT this field is the starting colour as well as the result. The log therefore
  // shows &H000000 as "initial" and &H123456 as "answer".
  cc.rgbResult = 0;
  AnswerColor(0x123456);
  EXPECT_TRUE(ChooseColorA(cc));
  EXPECT_EQ(cc.rgbResult, 0x123456u);
  EXPECT_EQ(UiLog().back().Get("initial"), "&H000000");
  EXPECT_EQ(UiLog().back().Get("answer"), "&H123456");
  AnswerCancel(AnswerKind::Color);
  EXPECT_FALSE(ChooseColorA(cc));
  EXPECT_EQ(cc.rgbResult, 0x123456u);
  for (COLORREF c : CustomColors()) EXPECT_EQ(c, 0xFFFFFFu);
}

TEST_F(Dialogs, PathsSplitOnRealBackslashesOnly) {
  std::string dir, name;
  // 表 is 0x95 0x5C: its trail byte is not a separator.
  SplitPath("C:\\a\\\x95\x5C.bmp", dir, name);
  EXPECT_EQ(dir, "C:\\a");
  EXPECT_EQ(name, "\x95\x5C.bmp");
  SplitPath("\x95\x5C", dir, name);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "\x95\x5C");
  SplitPath("C:\\x.bmp", dir, name);
  // A root folder keeps its backslash, because "C:" alone would not name the root. Other folders
  // come back without one, as "C:\a" above.
  EXPECT_EQ(dir, "C:\\");
  EXPECT_EQ(name, "x.bmp");
  SplitPath("a:b.png", dir, name);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "a:b.png");
}

TEST_F(Dialogs, TypedNamesAreSeenFromTheFolderShownUnlessAbsolute) {
  struct Case {
    const char* dir;
    const char* typed;
    const char* path;
  };
  const Case cases[] = {
      {"\\home\\u", "a.png", "\\home\\u\\a.png"},
      {"\\home\\u", "\\tmp\\a.png", "\\tmp\\a.png"},      // absolute: as it stands
      {"\\home\\u", "/tmp/a.png", "\\tmp\\a.png"},          // with the disk's separators too
      {"\\home\\u", "C:\\x\\a.png", "C:\\x\\a.png"},
      {"\\home\\u", "c:/x/a.png", "c:\\x\\a.png"},
      {"\\home\\u", "a:b.png", "\\home\\u\\a:b.png"},   // a colon in a name: no drive
      {"\\home\\u", "1:\\a.png", "\\home\\u\\1:\\a.png"},  // only a letter names a drive
      {"\\home\\u", "..\\a.png", "\\home\\a.png"},
      {"\\home\\u", "../../../a.png", "\\a.png"},              // not above the root
      {"\\home\\u", "..", "\\home"},
      {"\\home\\u", ".\\sub\\..\\a.png", "\\home\\u\\a.png"},
      {"\\home\\u\\", "b\\\\c.png", "\\home\\u\\b\\c.png"},
      {"\\tmp", "/", "\\"},
      {"C:\\", "..\\x.bmp", "C:\\x.bmp"},
      {"", "..\\x.bmp", "..\\x.bmp"},                          // relative stays relative
      {"\\a\\\x95\x5C", "..\\x.bmp", "\\a\\x.bmp"},        // 表 ends the folder: its 0x5C is no separator
      {"\\a", "\x95\x5C\\..\\y", "\\a\\y"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDialogPath(c.dir, c.typed), c.path) << c.dir << " + " << c.typed;
}

TEST_F(Dialogs, AnAbsoluteOrClimbingAnswerIsTakenAsItStands) {
  files = {"C:\\pics\\a.bmp", "C:\\work\\b.bmp"};
  DialogFiles().dirExists = [](const std::string& d) { return d == "C:\\work" || d == "C:\\pics" || d == "C:\\"; };
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "C:\\work\\last.bmp";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  AnswerFile(AnswerKind::OpenFile, "C:\\pics\\a.bmp");
  EXPECT_TRUE(GetOpenFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\pics\\a.bmp");
  ofn.lpstrFile = "C:\\work\\last.bmp";
  AnswerFile(AnswerKind::OpenFile, "..\\pics\\a.bmp");
  EXPECT_TRUE(GetOpenFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\pics\\a.bmp");
  // The save dialog the same way, and a start from a relative folder.
  OPENFILENAMEA save;
  // The starting path is itself relative, so it is resolved from the current directory C:\work and
  // gives C:\pics. The typed "../work/new.bmp" is then resolved from that folder.
  save.lpstrFile = "..\\pics\\*.bmp";
  save.Flags = OFN_PATHMUSTEXIST;
  AnswerFile(AnswerKind::SaveFile, "../work/new.bmp");
  EXPECT_TRUE(GetSaveFileNameA(save));
  EXPECT_EQ(UiLog().back().Get("dir"), "C:\\pics");
  EXPECT_EQ(save.lpstrFile, "C:\\work\\new.bmp");
}

TEST_F(Dialogs, FontDialogStartsFromTheLogFontAndWritesTheChoice) {
  vplat::LOGFONTA lf{};
  std::strcpy(lf.lfFaceName, "Times New Roman");
  lf.lfHeight = -16;
  CHOOSEFONTA cf;
  // The dialog reads its starting font through this pointer and writes the choice back to the same
  // place, so lf must live as long as cf is used.
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  FontAnswer f;
  f.face = vplat::Utf8ToCp932("ＭＳ 明朝");
  f.height = -20;
  f.weight = 700;
  AnswerFont(f);
  EXPECT_TRUE(ChooseFontA(cf));
  EXPECT_EQ(std::string(lf.lfFaceName), f.face);
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, 700);
  // The size is in tenths of a point: a height of 20 pixels at 96 per inch is 20 * 72 / 96 = 15
  // points, so 150.
  EXPECT_EQ(cf.iPointSize, 150);
  // The record holds the font the dialog started from, not the chosen one.
  EXPECT_EQ(UiLog().back().Get("face"), "Times New Roman");
  EXPECT_EQ(UiLog().back().Get("height"), "-16");
  AnswerCancel(AnswerKind::Font);
  EXPECT_FALSE(ChooseFontA(cf));
  EXPECT_EQ(std::string(lf.lfFaceName), f.face);  // a cancel changes nothing
}

TEST_F(Dialogs, ScriptAnswerStepsReachTheDialogs) {
  vplat::Script s;
  // Answers are kept by kind of dialog: the "menu" one is never used here and does not hold up the
  // colour answer after it. An empty "save" answer is a cancel.
  s.Answer("messagebox", "no").Answer("menu", "esc").Answer("color", "&H00FF00").Answer("save", "");
  vplat::RunScript(s);
  vplat::RunScriptToEnd();
  EXPECT_EQ(MessageBoxA(0, "q", "t", MB_YESNO), IDNO);
  CHOOSECOLORA cc;
  EXPECT_TRUE(ChooseColorA(cc));
  EXPECT_EQ(cc.rgbResult, 0x00FF00u);
  OPENFILENAMEA ofn;
  EXPECT_FALSE(GetSaveFileNameA(ofn));
  // Tells a cancel that came from the script apart from one that came from having no answer.
  EXPECT_EQ(UiLog().back().Get("scripted"), "1");
  vplat::StopScript();
}

TEST_F(Dialogs, FontListHasTheProgramsFacesFirst) {
  SetResourceDir(VFORMS_TEST_DIR);
  auto faces = FontFaces();
  // Asserted, since faces[0] and faces[1] would read past the end of a shorter list.
  ASSERT_GE(faces.size(), 2u);
  EXPECT_EQ(faces[0], "MS UI Gothic");
  EXPECT_EQ(faces[1], vplat::Utf8ToCp932("ＭＳ 明朝"));
}
