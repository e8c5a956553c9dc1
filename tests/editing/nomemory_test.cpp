// Commands that run out of memory part way: each allocation on the road of a
// command the user starts (operator new, the program's heaps and file
// buffers) is made to fail in turn, for every command of the font-window
// menu on a photo window and on a text window (the line widths on a
// fraction), and for the fraction and text builders. Each such command
// either does what it does with all its memory, or is refused for memory (the
// "禁止" box and the status note) and leaves the window table, every window's
// record, lists, place and picture, the screen, the clipboard, the work files,
// the graphics objects and the memory as they were before it. None reaches
// the run-time error handler.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "correction/dialog.h"
#include "correction/rules.h"
#include "editing/clipboard.h"
#include "editing/editing.h"
#include "editing/fraction.h"
#include "editing/menu.h"
#include "editing/properties.h"
#include "ground/refusal.h"
#include "ink/ink.h"
#include "ground/status.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/script.h"
#include "platform/desktop/surface.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/menu.h"
#include "platform/gdi/gdi32.h"
#include "tests/files/program_fixture.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using filestest::Bytes;

namespace {

const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";  // 禁止
constexpr int kPhotoW = 48, kPhotoH = 36;
constexpr char kWorkPicture[] = "wkkk&oo1&.bmp";
// Roads of more allocations than this are failed at a sample of their steps:
// each of the first kEveryFirst, then about kSampled more spread evenly up to
// the last, and the last few.
// (The sanitizer's build, many times slower, samples half as many.)
#if defined(__SANITIZE_ADDRESS__)
constexpr long kEveryFirst = 30;
constexpr long kSampled = 30;
#else
constexpr long kEveryFirst = 60;
constexpr long kSampled = 60;
#endif

// Everything a refused command must leave as it was.
struct WindowShot {
  int n = 0;
  Bytes record, list0, list1;
  vforms::Form* form = nullptr;
  HWND hwnd = 0;
  RECT place{};
  HWND above = 0;
  std::vector<std::uint32_t> picture;
  bool operator==(const WindowShot&) const = default;
};

struct Everything {
  std::int16_t next = 0, current = 0, windows = 0, recentCount = 0, slots = 0, nameSeq = 0;
  std::array<std::int16_t, kListSize> recent{};
  std::string caption;
  std::vector<WindowShot> shots;
  std::string clipText;
  bool clipBitmap = false;
  std::vector<std::string> files;  // but the work picture
  Bytes workPicture;               // empty when there is none
  int gdiObjects = 0;
  std::vector<std::uint32_t> screen;
};

Bytes RecordBytes(int n) {
  Bytes b(sizeof(FontWindowRecord));
  std::memcpy(b.data(), &WinRec.at(static_cast<std::size_t>(n)), sizeof(FontWindowRecord));
  return b;
}

bool ClipboardHoldsBitmap() {
  if (!vforms::OpenClipboard(0)) return false;
  const bool has = vforms::GetClipboardData(vforms::CF_BITMAP) != 0;
  vforms::CloseClipboard();
  return has;
}

std::vector<int> WindowNumbers() {
  std::vector<int> ns;
  for (int n = kFirstFontWin; n <= NextWinIdx && n < kFontWinLimit; ++n) ns.push_back(n);
  for (int n = editing::kFractionNumWin; n <= editing::kFractionBarWin; ++n) ns.push_back(n);
  return ns;
}

Everything Take(const std::filesystem::path& folder) {
  Everything e;
  e.next = NextWinIdx;
  e.current = CurWin;
  e.windows = WinCount;
  e.recentCount = FontRecentCount;
  e.recent = FontRecent;
  e.slots = SourceFileCount;
  e.nameSeq = FileNameSeq;
  e.caption = Forms[kMainForm]->Caption();
  const std::int16_t cur = CurWin;
  for (const int n : WindowNumbers()) {
    WindowShot s;
    s.n = n;
    s.record = RecordBytes(n);
    s.list0 = filestest::FilesProgram::ListOf(n, 0);
    s.list1 = filestest::FilesProgram::ListOf(n, 1);
    s.form = Forms.at(static_cast<std::size_t>(n));
    s.hwnd = FormHwnd.at(static_cast<std::size_t>(n));
    if (s.hwnd != 0 && s.form != nullptr && s.form->Exists()) {
      s.place = RECT{s.form->Left(), s.form->Top(), s.form->Width(), s.form->Height()};
      s.above = vplat::GetWindow(s.hwnd, vplat::GW_HWNDPREV);
      // (A font window above it by its number: the correction dialog makes
      // the window it corrects anew.)
      for (const int m : WindowNumbers())
        if (s.above != 0 && FormHwnd.at(static_cast<std::size_t>(m)) == s.above) s.above = static_cast<HWND>(-m);
      CurWin = static_cast<std::int16_t>(n);
      CaptureWindowBitmap();
      s.picture = Bmp[18].Pixels();
      Bmp[18].Release();
    }
    e.shots.push_back(std::move(s));
  }
  CurWin = cur;
  e.clipText = vforms::ClipboardText();
  e.clipBitmap = ClipboardHoldsBitmap();
  for (const auto& f : std::filesystem::directory_iterator(folder)) {
    if (f.path().filename() == kWorkPicture) e.workPicture = filestest::FilesProgram::ReadFile(f.path());
    else e.files.push_back(f.path().filename().string());
  }
  std::sort(e.files.begin(), e.files.end());
  e.gdiObjects = vplat::GdiObjectCount();
  // The screen but the main form's status bar, where the refusal's note goes.
  const vplat::Surface& screen = vplat::Screen();
  e.screen = screen.px;
  const RECT bar = vplat::ClientScreenRect(StatusHwnd[0]);
  for (int y = std::max<int>(0, bar.top); y < std::min<int>(screen.height, bar.bottom); ++y)
    for (int x = std::max<int>(0, bar.left); x < std::min<int>(screen.width, bar.right); ++x)
      e.screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) + static_cast<std::size_t>(x)] = 0;
  return e;
}

// What a command that was not refused must have made: the table and every
// window's lists as the command makes them with all its memory.
struct Outcome {
  std::int16_t next = 0, windows = 0;
  std::vector<Bytes> lists;
  std::string clipText;
  bool clipBitmap = false;
  bool operator==(const Outcome&) const = default;
};

Outcome OutcomeNow() {
  Outcome o;
  o.next = NextWinIdx;
  o.windows = WinCount;
  for (const int n : WindowNumbers()) {
    o.lists.push_back(filestest::FilesProgram::ListOf(n, 0));
    o.lists.push_back(filestest::FilesProgram::ListOf(n, 1));
  }
  o.clipText = vforms::ClipboardText();
  o.clipBitmap = ClipboardHoldsBitmap();
  return o;
}

// Where an outcome differs from the whole command's, and the boxes shown.
std::string Described(const Outcome& now, const Outcome& whole) {
  std::string d;
  if (now.next != whole.next || now.windows != whole.windows) d += "the window table; ";
  for (std::size_t i = 0; i < std::min(now.lists.size(), whole.lists.size()); ++i)
    if (now.lists[i] != whole.lists[i]) {
      std::size_t at = 0;
      while (at < now.lists[i].size() && at < whole.lists[i].size() && now.lists[i][at] == whole.lists[i][at]) ++at;
      d += "list " + std::to_string(i) + " (" + std::to_string(now.lists[i].size()) + " bytes, " +
           std::to_string(whole.lists[i].size()) + " whole, from byte " + std::to_string(at) + "); ";
    }
  if (now.clipText != whole.clipText || now.clipBitmap != whole.clipBitmap) d += "the clipboard; ";
  for (const auto& r : vforms::UiLog())
    if (r.kind == "messagebox") d += "box \"" + vplat::Cp932ToUtf8(r.Get("text")) + "\"; ";
  return d;
}

// The failure points of a road of `count` allocations.
std::vector<long> FailurePoints(long count) {
  std::vector<long> ks;
  for (long k = 1; k <= count; ++k) {
    const bool sampled = count <= kEveryFirst + kSampled || k <= kEveryFirst || k > count - 5 ||
                         (k - kEveryFirst) % std::max<long>(1, (count - kEveryFirst) / kSampled) == 0;
    if (sampled) ks.push_back(k);
  }
  ks.push_back(count + 1);  // past the last: the command is whole
  return ks;
}

// The user's part in the correction dialog, played phase after phase: each
// phase is a script made from the dialog as it stands once the one before
// has been played (the dialog centres itself anew after every change).
using Phase = std::function<void(vplat::Script&)>;
std::deque<Phase> DialogPhases;
bool PlayingPhase = false;

void PlayNextPhase() {
  if (!correction::DialogOpen || correction::FirstSelect != 0.0f || PlayingPhase || DialogPhases.empty()) return;
  const vforms::Form* d = Forms[kDialogWin];
  if (d == nullptr || !d->Visible()) return;
  if (vplat::ScriptRunning() && !vplat::ScriptFinished()) return;
  PlayingPhase = true;
  vplat::Script s;
  s.Wait(20);
  Phase p = std::move(DialogPhases.front());
  DialogPhases.pop_front();
  p(s);
  s.Wait(200);
  vplat::ScriptOptions o;
  o.idleLimitMs = 3000;
  vplat::RunScript(s, o);
  PlayingPhase = false;
}

POINT ScreenPoint(HWND h, int x, int y) {
  POINT p{x, y};
  vplat::ClientToScreen(h, &p);
  return p;
}
POINT Centre(const vforms::Form* f) { return ScreenPoint(f->hWnd(), f->Width() / 2, f->Height() / 2); }
void Click(vplat::Script& s, POINT p) { s.Move(p.x, p.y).Press(vplat::MK_LBUTTON, 20).Release(vplat::MK_LBUTTON, 20); }
// A drag of the copy's first element by (dx, dy).
void DragFirstElement(vplat::Script& s, int dx, int dy) {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  const auto b =
      correction::ListBoxes(ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes), rec.ElementCount).at(0);
  const POINT from = ScreenPoint(FormHwnd.at(CurWin), rec.States[1].InsetX + b.left + 3, rec.States[1].InsetY + b.top + 3);
  s.Move(from.x, from.y).Press(vplat::MK_LBUTTON, 20);
  for (int k = 1; k <= 4; ++k) s.Move(from.x + dx * k / 4, from.y + dy * k / 4, 15);
  s.Release(vplat::MK_LBUTTON, 20);
}
// The focused field's text replaced, and Enter.
void TypeIntoField(vplat::Script& s, const std::string& text) {
  s.Key(vplat::VK_END);
  for (int k = 0; k < 4; ++k) s.Key(vplat::VK_BACK);
  s.Text(text);
  s.Key(vplat::VK_RETURN, 20);
}

class NoMemoryCommand : public filestest::FilesProgram {
 protected:
  void SetUp() override {
    FilesProgram::SetUp();
    editing::InstallMenuAndFraction();
    ink::InstallIntoShell();  // the symbol windows' pointer handling: border drags
    editing::InstallEditing();
    editing::ResetPropertyState();
    vforms::CustomColors().fill(0xFFFFFF);
    vforms::SetPumpHook([] {
      PlayNextPhase();
      vforms::PumpMessages();
    });
    base_ = Take(Disk(""));
    // A small photograph, written through the image library as a JPEG.
    Bytes px;
    constexpr int kStride = (3 * kPhotoW + 3) / 4 * 4;
    for (int y = 0; y < kPhotoH; ++y) {
      for (int x = 0; x < kPhotoW; ++x) {
        px.push_back(static_cast<std::uint8_t>(40 + 4 * x + (x * y) % 17));
        px.push_back(static_cast<std::uint8_t>(90 + 3 * y + (x ^ y) % 23));
        px.push_back(static_cast<std::uint8_t>(200 - 2 * x - y));
      }
      px.resize(static_cast<std::size_t>(kStride) * (y + 1), 0);
    }
    filestest::BmpSpec spec;
    spec.width = kPhotoW;
    spec.height = kPhotoH;
    WriteFile(Disk("src.bmp"), filestest::BmpBytes(spec, px));
    const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(Cp("src.bmp").c_str());
    ASSERT_FALSE(files::CheckImgctlResult(dib));
    ASSERT_EQ(vplat::BindFunction<PicconvWriteJpgFn>("imgctl", "DIBtoJPG")(Cp("photo.jpg").c_str(), dib, 90, 0),
              PICCONV_OK);
    vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
    std::filesystem::remove(Disk("src.bmp"));
  }
  void TearDown() override {
    progstart::AllocationFaults::Disarm();
    EndScript();
    vforms::SetPumpHook(vforms::PumpMessages);
    vforms::ClearAnswers();
    Unmake();
    FilesProgram::TearDown();
  }

  // The photo window, the text window and the fraction window, in that order.
  void Make() {
    Open(Cp("photo.jpg"));
    photo_ = CurWin;
    TypedWindow("Ab");
    text_ = CurWin;
    Edits[7]->SetText("x");
    Edits[8]->SetText("2");
    editing::BuildFraction();
    fraction_ = CurWin;
    ASSERT_EQ(NextWinIdx, base_.next + 3);
    // The makers' scratch pictures (the last content picture, the parts of
    // the fraction) go: a refused command may release them.
    for (int b = 18; b <= 24; ++b) Bmp[static_cast<std::size_t>(b)].Release();
    vforms::ResetClipboard();
    ForgetStatusNote();
    vplat::ClearEventLog();
    vforms::ClearUiLog();
  }
  // Every window made since the start goes, the table as it was then.
  void Unmake() {
    for (const int n : WindowNumbers()) {
      editing::DropWindow(n);
      FreeFontWindowHeaps(WinRec.at(static_cast<std::size_t>(n)));
      WinRec.at(static_cast<std::size_t>(n)) = FontWindowRecord{};
    }
    NextWinIdx = base_.next;
    CurWin = base_.current;
    WinCount = base_.windows;
    FontRecent = base_.recent;
    FontRecentCount = base_.recentCount;
    SourceFileCount = base_.slots;
    FileNameSeq = base_.nameSeq;
    Forms[kMainForm]->SetCaption(base_.caption);
    for (auto& p : Bmp) p.Release();
    vforms::ResetClipboard();
    ForgetStatusNote();
  }

  struct Command {
    std::string name;
    int* window;                    // the window it works on, null for a builder
    std::function<void()> prepare;  // answers, clipboard
    std::function<void()> run;      // as the main loop runs it
    std::function<void()> begin = [] {};  // the user's hand set going, just before it runs
    // Whether it makes its window anew (the correction dialog, cancelled or
    // not): the form and its handle are then new, all else as before.
    bool remakes = false;
  };

  // What is left of the user's part is played out (a button let go), and no
  // phase waits for a later dialog.
  static void EndScript() {
    DialogPhases.clear();
    if (vplat::ScriptRunning() && !vplat::ScriptFinished()) vplat::RunScriptToEnd();
    vplat::StopScript();
  }
  // The correction dialog from the menu with the user's part `phases`.
  static Command Correction(const std::string& name, int* n, std::vector<Phase> phases) {
    return {name, n, [] {}, Menu(n, "sel32"),
            [phases] { DialogPhases.assign(phases.begin(), phases.end()); }, true};
  }
  // A drag from the border of window *n at its bottom-right corner (1 px
  // inside) by (dx, dy) with `button`, through the main loop's pointer
  // tracking.
  static Command BorderDrag(const std::string& name, int* n, int button, int dx, int dy) {
    return {name, n, [] {}, [] { RunUserCommand([] { TrackPointer(); }); },
            [n, button, dx, dy] {
              RECT r{};
              vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(*n)), &r);
              const POINT from{r.right - 2, r.bottom - 2};
              vplat::SetCursorPos(from.x, from.y);
              vplat::Script s;
              s.Press(button, 20);
              for (int k = 1; k <= 4; ++k) s.Move(from.x + dx * k / 4, from.y + dy * k / 4, 20);
              s.Release(button, 20).Wait(50);
              vplat::RunScript(s);
            }};
  }

  // The font-window menu on window *n with `choice`, as a right click in the
  // main loop opens it.
  static std::function<void()> Menu(int* n, const std::string& choice) {
    return [n, choice] {
      CurWin = static_cast<std::int16_t>(*n);
      vforms::AnswerMenu(choice);
      RunUserCommand([] { editing::ShowFontWindowMenu(); });
    };
  }
  static void PutTextOnClipboard() { vforms::PutClipboardText("Qz"); }
  static void PutBitmapOnClipboard() {
    vforms::Picture pic = vforms::Picture::New(30, 20, 0x3366CC);
    ASSERT_TRUE(vforms::OpenClipboard(0));
    vforms::EmptyClipboard();
    vforms::SetClipboardData(vforms::CF_BITMAP, pic.Detach());
    vforms::CloseClipboard();
  }

  std::vector<Command> Commands() {
    const auto none = [] {};
    const auto red = [] { vforms::AnswerColor(0x0000FF); };
    const auto green = [] { vforms::AnswerColor(0x00FF00); };
    const auto font = [] {
      vforms::FontAnswer f;
      f.face = "Arial";
      f.height = -24;
      f.weight = 700;
      vforms::AnswerFont(f);
    };
    std::vector<Command> c;
    for (int* w : {&photo_, &text_}) {
      const std::string on = w == &photo_ ? "photo " : "text ";
      c.push_back({on + "restore", w, none, Menu(w, "sel21")});
      c.push_back({on + "copy", w, none, Menu(w, "sel22")});
      c.push_back({on + "paste text", w, PutTextOnClipboard, Menu(w, "sel23")});
      c.push_back({on + "paste bitmap", w, PutBitmapOnClipboard, Menu(w, "sel23")});
      c.push_back({on + "delete", w, none, Menu(w, "sel24")});
      c.push_back({on + "text colour", w, red, Menu(w, "sel0820")});
      c.push_back({on + "background colour", w, green, Menu(w, "sel0830")});
    }
    c.push_back({"text bold", &text_, none, Menu(&text_, "sel31")});
    c.push_back({"text face Times", &text_, none, Menu(&text_, "sel841")});
    c.push_back({"text face chosen", &text_, font, Menu(&text_, "sel842")});
    c.push_back({"fraction bar width 2", &fraction_, none, Menu(&fraction_, "sel422")});
    c.push_back({"fraction bar width auto", &fraction_, none, Menu(&fraction_, "sel424")});
    c.push_back({"fraction bold", &fraction_, none, Menu(&fraction_, "sel31")});
    // The three windows composed: the band over the whole main form.
    c.push_back({"composing", nullptr, [this] {
                   SelCount = 0;
                   for (const int w : {photo_, text_, fraction_}) SelList[SelCount++] = static_cast<std::int16_t>(w);
                   RECT main{}, client{};
                   vplat::GetWindowRect(FormHwnd[kMainForm], &main);
                   vplat::GetClientRect(FormHwnd[kMainForm], &client);
                   POINT corner{0, 0};
                   vplat::ClientToScreen(FormHwnd[kMainForm], &corner);
                   BandL = corner.x - main.left + 216;
                   BandT = corner.y - main.top;
                   BandR = BandL + client.right - 216 - 1;
                   BandB = BandT + client.bottom - 40;
                 },
                 [] { RunUserCommand([] { editing::ComposeWindowsInBand(); }); }});
    const auto finish = [](vplat::Script& s) { Click(s, Centre(Buttons[3])); };
    const auto cancel = [](vplat::Script& s) { Click(s, Centre(Buttons[7])); };
    c.push_back(Correction("photo correction drag finish", &photo_,
                           {[](vplat::Script& s) { DragFirstElement(s, 6, 4); }, finish}));
    c.push_back(Correction("text correction size cancel", &text_,
                           {[](vplat::Script& s) { TypeIntoField(s, "30"); }, cancel}));
    c.push_back(Correction("text correction size finish", &text_,
                           {[](vplat::Script& s) { TypeIntoField(s, "30"); }, finish}));
    c.push_back(BorderDrag("text border resize", &text_, vplat::MK_LBUTTON, 24, 18));
    c.push_back(BorderDrag("photo border resize", &photo_, vplat::MK_LBUTTON, 20, 16));
    c.push_back(BorderDrag("text canvas enlargement", &text_, vplat::MK_RBUTTON, 30, 20));
    c.push_back({"fraction builder", nullptr, [] {
                   Edits[7]->SetText("ab");
                   Edits[8]->SetText("c");
                 },
                 [] { RunUserCommand([] { editing::BuildFraction(); }); }});
    c.push_back({"text builder", nullptr, [] { Edits[9]->SetText("xy"); },
                 [] { RunUserCommand([] { SubmitTextInput(); }); }});
    return c;
  }

  static int NoMemoryBoxes() {
    int n = 0;
    for (const auto& r : vforms::UiLog())
      if (r.kind == "messagebox" && r.Get("title") == kRefusedTitle && r.Get("text") == J("メモリーが確保出来ません。"))
        ++n;
    return n;
  }

  // Runs `c` with each allocation of its road failing in turn. Returns how
  // many runs were refused; `points` gets how many were tried of `count`.
  // The pointer on the command's window, as the user's right click puts it.
  static void Aim(const Command& c) {
    if (c.window == nullptr) return;
    RECT r{};
    vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(*c.window)), &r);
    vplat::SetCursorPos(r.left + 3, r.top + 3);
    CurWin = static_cast<std::int16_t>(*c.window);
  }

  int FailEachAllocation(const Command& c, long& count, long& points) {
    // (The windows made the first time take some of what the makings before
    // them leave, a line width among it: the command's whole outcome is
    // that on windows made as every later making makes them.)
    Make();
    Unmake();
    Make();
    Aim(c);
    c.prepare();
    c.begin();
    progstart::AllocationFaults::Arm(0);
    c.run();
    count = progstart::AllocationFaults::Disarm();
    EndScript();
    vforms::ClearAnswers();
    EXPECT_EQ(NoMemoryBoxes(), 0) << "refused with all its memory";
    const Outcome whole = OutcomeNow();
    Unmake();
    Make();
    const std::int64_t heldAtFirst = progstart::HeldBytes();
    int refused = 0;
    const std::vector<long> ks = FailurePoints(count);
    points = static_cast<long>(ks.size());
    for (const long k : ks) {
      SCOPED_TRACE(c.name + ": allocation " + std::to_string(k) + " of " + std::to_string(count) +
                   " fails");
      Aim(c);
      c.prepare();
      // (The snapshots, screens and pictures, are not counted as held.)
      auto before = std::make_unique<Everything>(Take(Disk("")));
      const int boxes = NoMemoryBoxes();
      c.begin();
      progstart::AllocationFaults::Arm(k);
      try {
        c.run();
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "the failure left the command";
      }
      const bool failed = progstart::AllocationFaults::Failed();
      progstart::AllocationFaults::Disarm();
      EndScript();
      vforms::ClearAnswers();
      EXPECT_TRUE(vplat::Screen().px == vplat::RepaintedScreen().px) << "the screen is not the windows'";
      if (NoMemoryBoxes() == boxes) {
        // Not refused: the command is whole.
        const Outcome now = OutcomeNow();
        EXPECT_TRUE(now == whole) << (failed ? "a failure neither refused nor made whole" : "") << ": "
                                  << Described(now, whole);
        Unmake();
        Make();
        continue;
      }
      ++refused;
      EXPECT_TRUE(failed);
      EXPECT_EQ(NoMemoryBoxes(), boxes + 1);
      EXPECT_EQ(StatusLineShown(), J("メモリーが確保出来ません。"));
      auto after = std::make_unique<Everything>(Take(Disk("")));
      EXPECT_EQ(after->next, before->next);
      EXPECT_EQ(after->current, before->current);
      EXPECT_EQ(after->windows, before->windows);
      EXPECT_EQ(after->recentCount, before->recentCount);
      EXPECT_EQ(after->recent, before->recent);
      EXPECT_EQ(after->slots, before->slots);
      EXPECT_EQ(after->nameSeq, before->nameSeq);
      EXPECT_EQ(after->caption, before->caption);
      EXPECT_EQ(after->shots.size(), before->shots.size());
      for (std::size_t i = 0; i < std::min(after->shots.size(), before->shots.size()); ++i) {
        const WindowShot &a = after->shots[i], &b = before->shots[i];
        SCOPED_TRACE("window " + std::to_string(b.n));
        EXPECT_TRUE(a.record == b.record) << "its record";
        EXPECT_TRUE(a.list0 == b.list0) << "its initial list";
        EXPECT_TRUE(a.list1 == b.list1) << "its current list";
        if (!c.remakes || b.n != *c.window) {
          EXPECT_EQ(a.form, b.form);
          EXPECT_EQ(a.hwnd, b.hwnd);
        }
        EXPECT_TRUE(std::memcmp(&a.place, &b.place, sizeof a.place) == 0) << "its place or size";
        EXPECT_EQ(a.above, b.above) << "its place in the stacking";
        EXPECT_TRUE(a.picture == b.picture) << "its picture";
      }
      EXPECT_EQ(after->clipText, before->clipText);
      EXPECT_EQ(after->clipBitmap, before->clipBitmap);
      EXPECT_EQ(after->files, before->files);
      // The work picture is the one before, or gone; never a part of one.
      EXPECT_TRUE(after->workPicture.empty() || after->workPicture == before->workPicture) << "the work picture";
      EXPECT_EQ(after->gdiObjects, before->gdiObjects);
      EXPECT_TRUE(after->screen == before->screen) << "the screen changed";
      before.reset();
      after.reset();
      EXPECT_LT(progstart::HeldBytes() - heldAtFirst, std::int64_t{4} << 20)
          << (progstart::HeldBytes() - heldAtFirst) / 1024 << " KB more held than before the first";
      vforms::ResetClipboard();
      ForgetStatusNote();
      vplat::ClearEventLog();
      vforms::ClearUiLog();
      if (HasFailure()) break;  // one allocation's report is enough
    }
    Unmake();
    return refused;
  }

  Everything base_;
  int photo_ = 0, text_ = 0, fraction_ = 0;
};

}  // namespace

TEST_F(NoMemoryCommand, EveryCommandRefusedForMemoryAtAnyStepLeavesEverythingAsItWas) {
  const char* only = std::getenv("NOMEMORY_COMMAND");  // one command of the table, when set
  for (const Command& c : Commands()) {
    if (only != nullptr && c.name != only) continue;
    SCOPED_TRACE(c.name);
    long count = 0, points = 0;
    const int refused = FailEachAllocation(c, count, points);
    std::printf("%-26s %6ld allocations, %4ld failed in turn, %4d refused\n", c.name.c_str(), count, points, refused);
    EXPECT_GT(refused, 0);
    if (HasFailure()) break;
  }
}

// The guard of the main loop: a failure for memory that a command did not
// foresee is its refusal, not the run-time error that ends the program.
TEST_F(NoMemoryCommand, AFailureNoCommandForesawIsARefusal) {
  const int boxes = NoMemoryBoxes();
  EXPECT_FALSE(RunUserCommand([] { throw std::bad_alloc(); }));
  EXPECT_EQ(NoMemoryBoxes(), boxes + 1);
  EXPECT_EQ(StatusLineShown(), J("メモリーが確保出来ません。"));
  EXPECT_TRUE(RunUserCommand([] {}));
}
