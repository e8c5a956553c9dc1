// Border drags of font windows in the started program, through the main
// loop's pointer tracking and the mouse handling of symbol windows, as a user
// makes them: a right drag from any border zone enlarges the canvas; after a
// resize the popup menu's save acts on the resized window.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "editing/editing.h"
#include "editing/menu.h"
#include "files/files.h"
#include "fontwin/window.h"
#include "ink/ink.h"
#include "platform/desktop/surface.h"
#include "tests/editing/road_fixture.h"

using namespace velmora;
using namespace shelltest;
using namespace roadtest;

namespace {

class BorderRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgram([] {
      ink::InstallIntoShell();
      editing::InstallEditing();
    });
  }
  void TearDown() override {
    vplat::StopScript();
    vforms::ResetForms();
    vforms::ResetEvents();
  }
  // A font window of the typed text, moved to (x, y) of the main form's client area.
  static int Typed(const std::string& cp932, int x, int y) {
    vplat::Script s;
    Click(s, Centre(Edits[9]->hWnd()));
    for (int i = 0; i < 4; ++i) s.Key(vplat::VK_BACK, 20);
    s.Text(cp932, 50);
    Click(s, Centre(Buttons[6]->hWnd()));
    const int before = NextWinIdx;
    Play(s);
    EXPECT_EQ(NextWinIdx, before + 1) << "no window typed";
    const int n = NextWinIdx - 1;
    Forms[n]->Move(x, y);
    CurWin = static_cast<std::int16_t>(n);
    StoreWindowGeometry();
    return n;
  }
  TempCurrentDir cwd_{true};
};

// A border zone: the pressed point 1 px inside the window from the named
// edges (-1 left or top, +1 right or bottom, 0 the middle of that axis).
struct Zone {
  const char* name;
  int sx, sy;
};
void PrintTo(const Zone& z, std::ostream* os) { *os << z.name; }

class RightDragOnTheBorder : public BorderRoad, public ::testing::WithParamInterface<Zone> {};

TEST_P(RightDragOnTheBorder, EnlargesTheCanvasAndMakesNoWindow) {
  const Zone z = GetParam();
  for (const char* text : {"ab", "\x81\xE3"}) {  // a text window; a lone root
    SCOPED_TRACE(text);
    const int n = Typed(text, 400, 300);
    const RECT r = RectOf(FormHwnd[n]);
    const WindowState s1 = WinRec[n].States[1];
    const int w = r.right - r.left, h = r.bottom - r.top;
    const auto at = [](int side, int lo, int hi) { return side < 0 ? lo + 1 : side > 0 ? hi - 2 : (lo + hi) / 2; };
    const POINT from{at(z.sx, r.left, r.right), at(z.sy, r.top, r.bottom)};
    const int windows = NextWinIdx;
    // The pointer rests inside the window; then the move onto the border, the
    // press and the first step reach the program together, as from a quick
    // hand: the poll that sees the press finds the pointer off the border.
    vplat::Script s;
    s.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2, 80).Wait(80);
    s.Move(from.x, from.y, 80).Press(vplat::MK_RBUTTON, 0);
    int blue = -1;
    for (int i = 1; i <= 6; ++i) {
      s.Move(from.x + 5 * i, from.y + 4 * i, i == 1 ? 0 : 20);
      if (i == 4)
        s.Call([&] {  // the canvas band, blue, round the window and the pointer's steps
          blue = 0;
          for (int y = r.top - 2; y < r.bottom + 40; ++y)
            for (int x = r.left - 2; x < r.right + 40; ++x)
              blue += vplat::Screen().At(x, y) == vplat::PixelFromColor(0xFF0000);
        });
    }
    s.Release(vplat::MK_RBUTTON, 50);
    Play(s);
    EXPECT_GT(blue, 20) << "no canvas band";
    EXPECT_EQ(NextWinIdx, windows) << "a window was composed";
    const RECT after = RectOf(FormHwnd[n]);
    EXPECT_EQ(after.left, r.left);
    EXPECT_EQ(after.top, r.top);
    // The grabbed edges choose the axes that follow the pointer; the band
    // counts the steps from its start, after the first.
    EXPECT_EQ(after.right - after.left, z.sx != 0 ? w + 25 : w);
    EXPECT_EQ(after.bottom - after.top, z.sy != 0 ? h + 20 : h);
    // The content itself is unchanged.
    const WindowState& now = WinRec[n].States[1];
    EXPECT_EQ(+now.ContentW, +s1.ContentW);
    EXPECT_EQ(+now.ContentH, +s1.ContentH);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryZone, RightDragOnTheBorder,
                         ::testing::Values(Zone{"Left", -1, 0}, Zone{"Right", 1, 0}, Zone{"Top", 0, -1},
                                           Zone{"Bottom", 0, 1}, Zone{"TopLeft", -1, -1}, Zone{"TopRight", 1, -1},
                                           Zone{"BottomLeft", -1, 1}, Zone{"BottomRight", 1, 1}),
                         [](const ::testing::TestParamInfo<Zone>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The finish of a left-button border resize stores what the window itself
// drew, also where the window at its new size reaches past the visible part
// of the main form: the same content and picture as the same resize of a
// window in full view.
class NearTheEdge : public BorderRoad {
 protected:
  struct Finished {
    int contentW = 0, contentH = 0;
    std::vector<std::uint32_t> picture;  // the window's kept picture, row by row
  };
  // Window n dragged by the left button from `from` by (dx, dy) in steps.
  static Finished LeftDrag(int n, POINT from, int dx, int dy) {
    vplat::Script s;
    DragBy(s, from, dx, dy, 1, vplat::MK_LBUTTON);
    Play(s);
    Finished f;
    const WindowState& st = WinRec[n].States[1];
    f.contentW = st.ContentW;
    f.contentH = st.ContentH;
    const vplat::Surface* kept = vplat::PersistentImage(FormHwnd[n]);
    EXPECT_NE(kept, nullptr);
    if (kept != nullptr) f.picture = kept->px;
    return f;
  }
  static int ClientWidth() { return Forms[0]->ScaleWidth(); }
};

TEST_F(NearTheEdge, AnAspectKeepingResizeKeepsItsHiddenPart) {
  // "ab" with its bottom edge dragged down 40 pixels, once in full view and
  // once 60 pixels from the client's right edge.
  const int seen = Typed("ab", 300, 100);
  const RECT a = RectOf(FormHwnd[seen]);
  const Finished inView = LeftDrag(seen, POINT{(a.left + a.right) / 2, a.bottom - 2}, 0, 40);
  const int edge = Typed("ab", ClientWidth() - 60, 350);
  const RECT b = RectOf(FormHwnd[edge]);
  const Finished cut = LeftDrag(edge, POINT{(b.left + b.right) / 2, b.bottom - 2}, 0, 40);
  EXPECT_EQ(inView.contentW, 72);
  EXPECT_EQ(inView.contentH, 53);
  EXPECT_EQ(cut.contentW, inView.contentW);
  EXPECT_EQ(cut.contentH, inView.contentH);
  EXPECT_TRUE(cut.picture == inView.picture) << "the picture differs from the one in full view";
}

TEST_F(NearTheEdge, AFreeResizeOfALoneRootFillsItsHiddenColumnsItself) {
  // A lone root widened by 60 pixels at its right border, once in full view
  // and once from 20 pixels before the client's right edge.
  const int seen = Typed("\x81\xE3", 300, 100);
  const RECT a = RectOf(FormHwnd[seen]);
  const Finished inView = LeftDrag(seen, POINT{a.right - 2, (a.top + a.bottom) / 2}, 60, 0);
  const int w = a.right - a.left;
  const int edge = Typed("\x81\xE3", ClientWidth() - 20 - w, 350);
  const RECT b = RectOf(FormHwnd[edge]);
  const Finished cut = LeftDrag(edge, POINT{b.right - 2, (b.top + b.bottom) / 2}, 60, 0);
  EXPECT_EQ(inView.contentW, w - 4 + 60);
  EXPECT_EQ(cut.contentW, inView.contentW);
  EXPECT_EQ(cut.contentH, inView.contentH);
  EXPECT_TRUE(cut.picture == inView.picture) << "the picture differs from the one in full view";
}

TEST_F(NearTheEdge, ABandResizeOfSeveralElementsKeepsItsHiddenPart) {
  // Two typed windows composed into one, whose bottom-right corner is dragged
  // 40 pixels right: once in full view and once 30 pixels from the edge.
  const auto composed = [](int x, int y) {
    const int a = Typed("ab", x, y);
    Typed("c", x + 60, y);
    const RECT r = RectOf(FormHwnd[a]);
    vplat::Script s;
    DragBy(s, POINT{r.left - 10, r.top - 10}, 130, r.bottom - r.top + 20, 10, vplat::MK_RBUTTON);
    const int before = NextWinIdx;
    Play(s);
    EXPECT_EQ(NextWinIdx, before + 1) << "nothing composed";
    return NextWinIdx - 1;
  };
  const int seen = composed(300, 100);
  Forms[seen]->Move(300, 200);
  const RECT a = RectOf(FormHwnd[seen]);
  const Finished inView = LeftDrag(seen, POINT{a.right - 2, a.bottom - 2}, 40, 0);
  const int edge = composed(300, 400);
  Forms[edge]->Move(ClientWidth() - 30 - (a.right - a.left), 300);
  const RECT b = RectOf(FormHwnd[edge]);
  const Finished cut = LeftDrag(edge, POINT{b.right - 2, b.bottom - 2}, 40, 0);
  EXPECT_GT(inView.contentW, a.right - a.left);
  EXPECT_EQ(cut.contentW, inView.contentW);
  EXPECT_EQ(cut.contentH, inView.contentH);
  EXPECT_TRUE(cut.picture == inView.picture) << "the picture differs from the one in full view";
}

}  // namespace

namespace {

// The overwrite save of the popup menu, right after a border resize, saves
// the window the pointer is on, which the screen shows in front.
class SaveAfterResize : public BorderRoad {
 protected:
  void SetUp() override {
    StartProgram([] {
      ink::InstallIntoShell();
      editing::InstallEditing();
      editing::InstallMenuAndFraction();
      files::InstallIntoShell();
    });
  }
  std::filesystem::path Disk(const char* name) const { return cwd_.path() / name; }
  // A 24-bit BMP of w x h pixels in one colour (blue, green, red).
  static void WriteBmp(const std::filesystem::path& p, int w, int h, std::array<std::uint8_t, 3> bgr) {
    const int stride = (3 * w + 3) / 4 * 4;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * h);
    std::vector<std::uint8_t> b(size, 0);
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4), put(26, 1, 2), put(28, 24, 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) b[54 + static_cast<std::size_t>(y * stride + 3 * x + c)] = bgr[c];
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(size));
  }
  static std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Opens a picture file as the open button does; the window it made, moved
  // to (x, y) of the main form's client area.
  int Open(const char* name, int x, int y) {
    OpenFile = vplat::ToProgramPath(Disk(name).string());
    const int before = NextWinIdx;
    files::OpenSymbolOrImage();
    EXPECT_EQ(NextWinIdx, before + 1) << "no window for " << name;
    const int n = NextWinIdx - 1;
    Forms[n]->Move(x, y);
    CurWin = static_cast<std::int16_t>(n);
    StoreWindowGeometry();
    return n;
  }
};

TEST_F(SaveAfterResize, TheOverwriteSaveAimedAtTheResizedPictureSavesIt) {
  WriteBmp(Disk("da.bmp"), 160, 120, {0x30, 0xC0, 0x30});
  WriteBmp(Disk("pic.bmp"), 60, 50, {0xC0, 0x30, 0x30});
  const int da = Open("da.bmp", 300, 200);
  const int pic = Open("pic.bmp", 330, 230);  // over the first, wholly inside it
  const std::string daBytes = Bytes(Disk("da.bmp")), picBytes = Bytes(Disk("pic.bmp"));
  ASSERT_EQ(vplat::WindowFromPoint(Centre(FormHwnd[pic])), FormHwnd[pic]);

  // The smaller picture's right border dragged 40 pixels right.
  const RECT r = RectOf(FormHwnd[pic]);
  vplat::Script drag;
  DragBy(drag, POINT{r.right - 2, (r.top + r.bottom) / 2}, 40, 0, 4, vplat::MK_LBUTTON);
  Play(drag);
  const RECT after = RectOf(FormHwnd[pic]);
  ASSERT_GT(after.right - after.left, r.right - r.left) << "the picture was not resized";
  const POINT inside{(after.left + after.right) / 2, (after.top + after.bottom) / 2};
  EXPECT_EQ(vplat::WindowFromPoint(inside), FormHwnd[pic]) << "the resized picture fell behind";
  EXPECT_EQ(vplat::Screen().At(inside.x, inside.y) & 0xFFFFFF, 0x3030C0u) << "the screen does not show it";

  // A right click on it and 上書き保存.
  vforms::AnswerMenu("sel10");
  vplat::Script save;
  Click(save, inside, vplat::MK_RBUTTON);
  Play(save);
  vforms::ClearAnswers();
  const std::string saved = Bytes(Disk("pic.bmp"));
  EXPECT_FALSE(saved == picBytes) << "the resized picture was not saved";
  ASSERT_GE(saved.size(), 26u);
  std::int32_t savedW = 0;
  std::memcpy(&savedW, saved.data() + 18, 4);
  EXPECT_EQ(savedW, WinRec[pic].States[1].ContentW) << "the saved picture is not the resized one";
  EXPECT_TRUE(Bytes(Disk("da.bmp")) == daBytes) << "the picture under it was written";
  EXPECT_FALSE(std::filesystem::exists(Disk("da.SYM"))) << "a symbol file was written for the picture under it";
  EXPECT_TRUE(std::filesystem::exists(Disk("pic.SYM")));
  EXPECT_NE(FormHwnd[da], 0u);
}

}  // namespace
