// The correction dialog as the user meets it: opening on a font window,
// selecting, dragging, typing values, finishing and cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "files/files.h"
#include "files/image.h"
#include "fontwin/layout.h"
#include "fontwin/textplan.h"
#include "ground/text.h"
#include "ink/ink.h"
#include "platform/desktop/desktop.h"
#include "tests/correction/fixture.h"

using namespace correctiontest;

namespace {

// What the dialog must give back on cancel, or keep on finish.
struct WindowSnapshot {
  // Copies of the record's two lists, list 0 in `initial` and list 1 in `current`. They are
  // copies, so edits made after the snapshot do not reach them.
  std::vector<std::uint8_t> initial, current;
  WindowState s0{}, s1{};
  std::vector<std::uint32_t> picture;
  int w = 0, h = 0;
  // The window's top-left corner in the client coordinates of the main form, not of the screen.
  POINT place{};

  // Needs a living window n with a kept picture and a standing main form. Take it only while no
  // dialog is open: the place is measured against the main form, whatever the window's parent is.
  static WindowSnapshot Of(int n) {
    WindowSnapshot s;
    const FontWindowRecord& rec = WinRec.at(n);
    const std::size_t size = static_cast<std::size_t>(rec.ListBytes);
    s.initial.assign(ListBytesOf(rec, 0), ListBytesOf(rec, 0) + size);
    s.current.assign(ListBytesOf(rec, 1), ListBytesOf(rec, 1) + size);
    s.s0 = rec.States[0];
    s.s1 = rec.States[1];
    const HWND h = FormHwnd.at(n);
    s.picture = vplat::PersistentImage(h)->px;
    RECT r{};
    vplat::GetWindowRect(h, &r);
    s.w = r.right - r.left;
    s.h = r.bottom - r.top;
    POINT o{0, 0};
    // The client origin (0, 0) becomes a screen point here. Subtracting it below makes the place
    // comparable even if the main form itself has moved between two snapshots.
    vplat::ClientToScreen(FormHwnd[kMainForm], &o);
    s.place = POINT{r.left - o.x, r.top - o.y};
    return s;
  }
};

// A byte comparison, so it also covers fields added to WindowState later; padding bytes, if there
// are some, count too.
bool SameState(const WindowState& a, const WindowState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A handle of 0 counts as not visible. The index is not checked, so n must be a valid window
// number.
bool Visible(int n) { return FormHwnd[n] != 0 && vplat::IsWindowVisible(FormHwnd[n]); }
bool Visible(const vforms::Form* f) { return f != nullptr && vplat::IsWindowVisible(f->hWnd()); }

// Pixels of a window's kept picture that are dark.
int DarkPixels(HWND h) {
  // A pixel counts only if all three channels are below 0x60: 0x5F5F5F counts, while 0x606060 and
  // a pure red 0xFF0000 do not. Coloured frames therefore do not add to the number.
  int n = 0;
  for (std::uint32_t p : vplat::PersistentImage(h)->px)
    if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
  return n;
}

// The mask drops the top byte, so results compare with plain 24-bit colours. Red is in the high
// byte here (0xFF0000 is red, 0x0000FF blue), the reverse of the order used for the form colours
// in the capture tests.
std::uint32_t KeptPixel(HWND h, int x, int y) { return vplat::PersistentImage(h)->At(x, y) & 0xFFFFFF; }

// Steps over whole elements and then over the element's header to its text part. Only meaningful
// for text elements; `state` picks list 0 or list 1.
float FontSizeOf(int n, int state, int element) {
  const FontWindowRecord& rec = WinRec.at(n);
  return ReadTextBytes(ListBytesOf(rec, state) + element * kTextElementLength + kElementHeaderBytes).FontSize;
}

// Text, x, y, width and height in drawing-window pixels. The boxes lie 15 pixels apart (0 to 30,
// 45 to 75, 90 to 120), and MakeWindow renders them at 0.8, so tests read the resulting places
// from Boxes() instead of using these numbers.
const std::vector<CharBoxInput> kThree = {{"A", 0, 0, 30, 40}, {"B", 45, 0, 30, 40}, {"C", 90, 0, 30, 40}};

TEST_F(DialogTest, FinishWithoutAnEditKeepsTheWindowAndLeavesTheListsEqual) {
  const int n = MakeWindow(kThree);
  // A window resized earlier: its initial state's content size no longer
  // belongs to the lists.
  WinRec[n].States[0].ContentW = 7;
  const WindowSnapshot before = WindowSnapshot::Of(n);
  // Runs from the pump hook while RunCorrectionDialog is still on the stack, before the first
  // phase is built, so the values seen are those of an untouched dialog.
  atOpen_ = [&] {
    vforms::Form& d = *Forms[kDialogWin];
    EXPECT_EQ(d.Caption(), J("記号要素の位置及び大きさの修正"));
    EXPECT_FALSE(Visible(kMainForm));
    EXPECT_FALSE(Visible(kDrawWin));
    EXPECT_EQ(vplat::GetParent(FormHwnd[n]), FormHwnd[kDialogWin]);
    EXPECT_EQ(d.ScaleWidth(), 488);
    EXPECT_EQ(correction::CopyX, CentredOffset(488, CapW));
    EXPECT_EQ(correction::CopyY, CentredOffset(PanelY, CapH));
    EXPECT_EQ(PanelY, CapH + LayoutGap(TallestElemH));
    // The blue dash-dot frame starts with a dash at its top-left corner.
    const HWND dh = FormHwnd[kDialogWin];
    // The frame runs 15 pixels outside the copy. Offsets 0 and 8 are blue and offset 9 shows the
    // background 0xF3F3F3, which pins the first dash at nine pixels.
    EXPECT_EQ(KeptPixel(dh, correction::CopyX - 15, correction::CopyY - 15), 0x0000FFu);
    EXPECT_EQ(KeptPixel(dh, correction::CopyX - 15 + 8, correction::CopyY - 15), 0x0000FFu);
    EXPECT_EQ(KeptPixel(dh, correction::CopyX - 15 + 9, correction::CopyY - 15), 0xF3F3F3u);
    // The first element is framed in red one pixel outside it.
    const ElementBox b = Boxes()[0];
    // Boxes are in content pixels; the insets of state 1 turn them into pixels of the window. The
    // row b.top - 1 is the one just above the element.
    const WindowState& st = WinRec[n].States[1];
    EXPECT_EQ(SelPtr1, 0);
    EXPECT_EQ(KeptPixel(FormHwnd[n], st.InsetX + b.left + 1, st.InsetY + b.top - 1), 0xFF0000u);
    // Font size in EDIT3 with its label; the buttons right of the panel's middle.
    EXPECT_EQ(Edits[3]->Text(), std::to_string(static_cast<int>(std::nearbyint(FontSizeOf(n, 1, 0)))));
    EXPECT_TRUE(Visible(Edits[3]));
    EXPECT_FALSE(Visible(Edits[4]));
    EXPECT_TRUE(Visible(Forms[kLabelWin]));
    EXPECT_EQ(Edits[3]->Left(), PanelX + 360);
    EXPECT_EQ(Buttons[3]->Left(), PanelX + 160);
    EXPECT_EQ(Buttons[7]->Left(), PanelX + 230);
    EXPECT_EQ(Buttons[3]->Top(), PanelY + 132);
    EXPECT_TRUE(vplat::GetFocus() == EditHwnd[3]);
  };
  Run(n, {[](vplat::Script& s) { Click(s, Finish()); }});

  EXPECT_EQ(EventCode, kEvFinish);
  const WindowSnapshot after = WindowSnapshot::Of(n);
  EXPECT_EQ(vplat::GetParent(FormHwnd[n]), FormHwnd[kMainForm]);
  EXPECT_TRUE(Visible(n));
  EXPECT_EQ(after.current, before.current);
  EXPECT_EQ(after.initial, after.current);
  EXPECT_EQ(after.place, before.place);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.picture, before.picture);
  // The initial state's margins and content size came into step.
  EXPECT_EQ(+after.s0.ContentW, +after.s1.ContentW);
  // The unary plus passes a promoted copy, because EXPECT_EQ takes its arguments by reference. The
  // content width was set to 7 above, so its match shows that finishing really rewrites the
  // initial state.
  EXPECT_EQ(+after.s0.ContentH, +after.s1.ContentH);
  EXPECT_EQ(+after.s0.InsetX, +after.s1.InsetX);
  for (int w : {kMainForm, kDrawWin, kPanelWin}) EXPECT_TRUE(Visible(w)) << w;
  EXPECT_FALSE(Visible(kDialogWin));
  EXPECT_FALSE(Visible(kSymbolPalette));
  for (const vforms::Form* f : {Edits[3], Edits[4], Edits[5], Forms[kLabelWin], Forms[kLabelWin + 1], Forms[kLabelWin + 2]})
    EXPECT_FALSE(f->Visible()) << f->Name();
}

TEST_F(DialogTest, CancelAfterSeveralEditsRestoresEverythingByteForByte) {
  const int n = MakeWindow(kThree);
  const WindowSnapshot before = WindowSnapshot::Of(n);
  // A phase only builds a script, which is played after the lambda returns. The effect of this
  // drag can therefore be checked in the next phase at the earliest.
  Run(n, {[](vplat::Script& s) { Drag(s, ElementPoint(1, 5, 5), 17, 9); },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 1);
            // The drag left element 1 selected, so element 0 has to be clicked before its size can
            // be typed.
            Click(s, ElementPoint(0, 3, 3));
            Type(s, "40");
          },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 2);
            Type(s, "9");
          },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 3);
            // Reads list 0, not list 1: an edit goes into both lists while the dialog is open.
            // Cancelling must therefore restore the initial list as well as the current one.
            EXPECT_FLOAT_EQ(FontSizeOf(CurWin, 0, 0), 9.0f);
            Click(s, Cancel());
          }});
  EXPECT_EQ(EventCode, kEvCancel);
  const WindowSnapshot after = WindowSnapshot::Of(n);
  EXPECT_EQ(after.initial, before.initial);
  EXPECT_EQ(after.current, before.current);
  EXPECT_TRUE(SameState(after.s0, before.s0));
  EXPECT_TRUE(SameState(after.s1, before.s1));
  EXPECT_EQ(after.picture, before.picture);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);
  EXPECT_EQ(after.place, before.place);
  // The capture size must also be back at its saved value, although the edits in between changed
  // the window's content.
  EXPECT_EQ(CapW, SavedCapW);
}

TEST_F(DialogTest, DraggingTheLeftmostElementLeftShiftsTheOthers) {
  const int n = MakeWindow(kThree);
  std::vector<int> xs;
  for (const ElementBox& b : Boxes()) xs.push_back(b.left);
  ASSERT_EQ(xs[0], 0);
  // The drag moves in steps of -2, -5, -7 and -10 pixels. Element 0 would end at -10, but the
  // layout starts at 0, so the others gain 10 instead: a left edge of 36 would become 46.
  Run(n, {[](vplat::Script& s) { Drag(s, ElementPoint(0, 4, 4), -10, 0); },
          [](vplat::Script& s) { Click(s, Finish()); }});
  const std::vector<ElementBox> after = Boxes();
  EXPECT_EQ(after[0].left, 0);
  EXPECT_EQ(after[1].left, xs[1] + 10);
  EXPECT_EQ(after[2].left, xs[2] + 10);
  const FontWindowRecord& rec = WinRec[n];
  // Finishing carries the corrected layout into list 0 too. Going back to the initial state below
  // depends on this.
  EXPECT_EQ(0, std::memcmp(ListBytesOf(rec, 0), ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes)));
  EXPECT_EQ(+rec.States[1].ContentW, +rec.States[0].ContentW);
  // Going back to the initial state (the font-window menu's 最初の状態に戻す)
  // shows the corrected layout, not the one from before the dialog.
  CurWin = static_cast<std::int16_t>(n);
  // Works on CurWin, which is why that is set first. The restored state then has to be rendered
  // before the bitmap is shown, or the window would keep its former picture.
  RestoreOriginalState();
  LoadWindowColors();
  ASSERT_TRUE(RenderFontWindowUnscaled());
  ShowFontWindowBitmap();
  const std::vector<ElementBox> again = Boxes();
  EXPECT_EQ(again[1].left, xs[1] + 10);
  EXPECT_EQ(again[2].left, xs[2] + 10);
}

TEST_F(DialogTest, AClickWithoutAMoveSelectsAndChangesNothing) {
  const int n = MakeWindow(kThree);
  const WindowSnapshot before = WindowSnapshot::Of(n);
  Run(n, {[](vplat::Script& s) { Click(s, ElementPoint(2, 2, 2)); },
          [](vplat::Script& s) {
            // The selection is a byte offset into the list, not an element number: element 2
            // starts at twice the element length.
            EXPECT_EQ(SelPtr0, 2 * kTextElementLength);
            EXPECT_EQ(SelChr, "C");
            EXPECT_EQ(RenderCount, 0);
            // The press must not leave the drag preview standing when no movement followed it.
            EXPECT_FALSE(Visible(Forms[kMarkerWin]));
            Click(s, Finish());
          }});
  const WindowSnapshot after = WindowSnapshot::Of(n);
  EXPECT_EQ(after.current, before.current);
  EXPECT_EQ(after.picture, before.picture);
}

TEST_F(DialogTest, FontSizeOutOfRangeBeepsAndChangesNothing) {
  const int n = MakeWindow(kThree);
  // One above the upper limit of 150; the limit itself is tried in the next phase and must be
  // accepted.
  Run(n, {[](vplat::Script& s) { Type(s, "151"); },
          [this](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 0);
            // An assertion and not an expectation, since the next line indexes the vector. It
            // leaves only this lambda, so the rest of the phase is then not scripted.
            ASSERT_EQ(beeps_.size(), 1u);
            // Frequency in hertz and duration in milliseconds, as passed to the beep hook.
            EXPECT_EQ(beeps_[0], (std::pair<DWORD, DWORD>{3560, 500}));
            // The title is given in UTF-8 and converted for the comparison, but the texts come
            // back in the program's own encoding, hence the J() around the expected text.
            const std::vector<std::string> m = Messages("値の誤り");
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], J("フォントサイズの範囲は 8 ～ 150 です。"));
            EXPECT_EQ(Edits[3]->Text(), "151");  // the field keeps what was typed
            Type(s, "150");
          },
          [](vplat::Script& s) {
            EXPECT_FLOAT_EQ(FontSizeOf(CurWin, 0, 0), 150.0f);
            EXPECT_FLOAT_EQ(FontSizeOf(CurWin, 1, 0), 150.0f);
            Click(s, Finish());
          }});
  EXPECT_FLOAT_EQ(FontSizeOf(n, 1, 0), 150.0f);
  // Still the one message from 151, so accepting 150 reported nothing.
  EXPECT_EQ(Messages("値の誤り").size(), 1u);
}

TEST_F(DialogTest, SizesAbove70AreRenderedTwice) {
  const int n = MakeWindow(kThree);
  // 70 is the last size drawn in a single pass: the count goes from 0 to 1 here, and 71 adds two
  // more to make 3.
  Run(n, {[](vplat::Script& s) { Type(s, "70"); },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 1);
            Type(s, "71");
          },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 3);
            Click(s, Finish());
          }});
}

TEST_F(DialogTest, BadWidthIsReportedOnEnterInTheHeightField) {
  const int n = MakeWindow({{J("－"), 0, 30, 60, 3}, {"A", 70, 0, 30, 40}});
  Run(n, {[](vplat::Script& s) {
            EXPECT_EQ(EditMode, 2);
            EXPECT_TRUE(Visible(Edits[4]));
            // With a second field in use EDIT3 stands at 268, not at the 360 it has when it holds
            // a font size alone.
            EXPECT_EQ(Edits[3]->Left(), PanelX + 268);
            // EDIT3 is filled by hand because Type() would press Enter. The bad width must stay
            // unchecked until Enter is pressed in EDIT4.
            s.Key(vplat::VK_END);
            for (int k = 0; k < 6; ++k) s.Key(vplat::VK_BACK);
            s.Text("401");
            Click(s, Centre(Edits[4]));
            Type(s, "2");
          },
          [](vplat::Script& s) {
            // Gathers message boxes whatever their title, unlike Messages(), so a second box under
            // another title would fail the count as well.
            const std::vector<std::string> m =
                [] {
                  std::vector<std::string> out;
                  for (const vforms::UiRecord& r : vforms::UiLog())
                    if (r.kind == "messagebox") out.push_back(r.Get("text"));
                  return out;
                }();
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], J("幅の範囲は 8 ～ 400 です。"));
            EXPECT_EQ(RenderCount, 0);
            // A good width, then height 2 sets the bar's thickness too.
            Click(s, Centre(Edits[3]));
            s.Key(vplat::VK_END);
            for (int k = 0; k < 6; ++k) s.Key(vplat::VK_BACK);
            s.Text("80");
            Click(s, Centre(Edits[4]));
            Type(s, "2");
          },
          [](vplat::Script& s) {
            // Width and height were both changed, yet one Enter applies them together in one
            // rendering.
            EXPECT_EQ(RenderCount, 1);
            const ElementHeader h = ReadHeaderBytes(ListBytesOf(WinRec[CurWin], 1));
            EXPECT_EQ(+h.W, 80);
            EXPECT_EQ(+h.H, 2);
            EXPECT_EQ(+h.Thickness, 2);
            // After Enter in EDIT4 the focus comes back to EDIT4.
            EXPECT_TRUE(vplat::GetFocus() == EditHwnd[4]);
            Click(s, Finish());
          }});
}

TEST_F(DialogTest, RootWindowMovesTheButtonsAndAnAutomaticThicknessBlocksEnter) {
  const int n = MakeWindow({{J("√"), 0, 0, 46, 22}, {"x", 50, 2, 20, 20}});
  // An automatic line thickness in both lists.
  for (int s = 0; s < 2; ++s) {
    // The root is the first element, so its header is at the very start of the list. Both lists
    // are changed alike to keep them equal before the dialog opens.
    std::uint8_t* list = ListBytesOf(WinRec[n], s);
    ElementHeader h = ReadHeaderBytes(list);
    h.Thickness = kThicknessAuto;
    WriteHeaderBytes(h, list);
  }
  atOpen_ = [] {
    EXPECT_EQ(SelChr, J("√"));
    EXPECT_EQ(Buttons[3]->Left(), PanelX + 40);
    EXPECT_EQ(Buttons[7]->Left(), PanelX + 108);
    EXPECT_TRUE(Visible(Edits[5]));
    EXPECT_EQ(Edits[5]->Left(), PanelX + 360);
    // The automatic thickness appears as a number above 100, outside the allowed 1 to 3. Enter in
    // EDIT3 is then refused although the width of 40 is good.
    EXPECT_GT(std::stoi(Edits[5]->Text()), 100);
  };
  Run(n, {[](vplat::Script& s) { Type(s, "40"); },
          [this](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 0);
            const std::vector<std::string> m = Messages("値の誤り");
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], J("線の太さの範囲は 1 ～ 3 です。"));
            Click(s, Centre(Edits[5]));
            // The 40 typed earlier is still in EDIT3, so this Enter finds a valid thickness and
            // applies the values in one rendering.
            Type(s, "2");
          },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 1);
            EXPECT_EQ(+ReadHeaderBytes(ListBytesOf(WinRec[CurWin], 1)).Thickness, 2);
            Click(s, Finish());
          }});
}

TEST_F(DialogTest, WideWindowWidensTheDialog) {
  const int n = MakeWindow({{"A", 0, 0, 30, 40}, {"B", 700, 0, 30, 40}});
  atOpen_ = [] {
    // The dialog is 488 wide by default and needs 40 more than the capture. Only a capture wider
    // than 448 widens it, and the copy then starts at half of 40, which is 20.
    ASSERT_GT(CapW, 448);
    EXPECT_EQ(Forms[kDialogWin]->ScaleWidth(), CapW + 40);
    EXPECT_EQ(correction::CopyX, 20);
    EXPECT_EQ(KeptPixel(FormHwnd[kDialogWin], correction::CopyX + CapW + 15, correction::CopyY + 20), 0x0000FFu);
  };
  Run(n, {[](vplat::Script& s) { Click(s, Finish()); }});
  EXPECT_EQ(EventCode, kEvFinish);
}

TEST_F(DialogTest, EnterWithoutASelectionWritesNothing) {
  const int n = MakeWindow(kThree);
  const WindowSnapshot before = WindowSnapshot::Of(n);
  // A selection left from a run on another window must not be written through.
  SelPtr0 = SelPtr1 = 93;
  EditMode = 1;
  Edits[3]->SetText("99");
  CurWin = static_cast<std::int16_t>(n);
  // Called directly with no dialog open, so the guard is tested alone: the mode and the text 99
  // would pass for a valid font size, and only the missing selection stops the write.
  CheckAndApplyValues();
  EXPECT_EQ(RenderCount, 0);
  EXPECT_TRUE(beeps_.empty());
  EXPECT_EQ(WindowSnapshot::Of(n).initial, before.initial);
}

TEST_F(DialogTest, WindowWithoutElementsIsNotOpened) {
  const int n = MakeWindow(kThree);
  WinRec[n].ElementCount = 0;
  // Without phases the fixture does not demand in TearDown that the dialog stood open.
  Run(n, {});
  EXPECT_FALSE(DialogOpen);
  EXPECT_TRUE(Visible(n));
  EXPECT_TRUE(Visible(kMainForm));
  EXPECT_TRUE(Visible(kDrawWin));
  EXPECT_EQ(vplat::GetParent(FormHwnd[n]), FormHwnd[kMainForm]);
  // Puts back the count that matches the three elements still in the lists before the window is
  // torn down.
  WinRec[n].ElementCount = 3;
}

// The preview shows the element's pixels: of a root among other elements
// only its hot zone, of a lone root the whole box.
TEST_F(DialogTest, RootPreviewShowsItsZoneOrItsWholeBox) {
  for (bool lone : {true, false}) {
    SCOPED_TRACE(lone);
    const int n = lone ? MakeTextWindow(J("√")) : MakeWindow({{J("√"), 0, 0, 46, 22}, {"x", 50, 2, 20, 20}});
    CurWin = static_cast<std::int16_t>(n);
    const FontWindowRecord& rec = WinRec[n];
    const ElementHeader h = ReadHeaderBytes(ListBytesOf(rec, 1));
    const int mx = rec.States[1].InsetX, my = rec.States[1].InsetY;
    // Sets CapW and CapH, which size the black picture below, so it must run before Bmp[18] is
    // replaced.
    CaptureWindowBitmap();
    Bmp[18] = vforms::Picture::New(CapW, CapH, 0x000000);  // every pixel black
    SelChr = J("√");
    ElemHdr = h;
    const int z = RootZone(std::max<int>(h.W, 1), std::max<int>(h.H, 1));
    // The zone's corner in capture coordinates: the window's insets plus the element's place, then
    // z columns to the right and two rows down.
    RootZoneX = static_cast<std::int16_t>(mx + h.X + z);
    RootZoneY = static_cast<std::int16_t>(my + h.Y + 2);
    DragL = 300;
    DragT = 300;
    // White against the all-black capture, so a pixel left out of the preview can be told from a
    // copied one.
    Forms[kMarkerWin]->SetBackColor(0xFFFFFF);
    ShowElementPreview();
    const HWND pv = FormHwnd[kMarkerWin];
    EXPECT_TRUE(vplat::IsWindowVisible(pv));
    EXPECT_EQ(KeptPixel(pv, 0, 0), 0u);
    // The zone is L-shaped: columns 0 to z over the full height, and the top rows through row 2
    // over the full width. The bottom-right corner lies outside it, so it is black only for a lone
    // root.
    EXPECT_EQ(KeptPixel(pv, z, h.H - 1), 0u);
    EXPECT_EQ(KeptPixel(pv, h.W - 1, 2), 0u);
    EXPECT_EQ(KeptPixel(pv, h.W - 1, h.H - 1), lone ? 0u : 0xFFFFFFu);
    Forms[kMarkerWin]->Hide();
  }
}

// The user's road: a text typed into the panel becomes a font window; the
// correction opened on it (as the font-window menu opens it) drags its lone
// element, which stays where it is, and gives it font size 40; finish.
TEST_F(DialogTest, TypedTextCorrectedAndFinished) {
  Edits[9]->SetText("ab");
  vforms::QueueEvent("BUTTON5", "ON");
  MainLoopPass();
  // The next free number is now 16, so the window just made is 15.
  ASSERT_EQ(NextWinIdx, 16);
  const int n = 15;
  const WindowSnapshot before = WindowSnapshot::Of(n);
  const int darkBefore = DarkPixels(FormHwnd[n]);
  ASSERT_GT(darkBefore, 10);
  // Must come before the dialog is started through HandOvers(), whose RunCorrectionDialog entry is
  // checked below.
  InstallCorrectionHandOver();
  Forms[kDialogWin]->Show();  // as the menu's command does
  CurWin = static_cast<std::int16_t>(n);
  // SetPhases and not Run(), because here the dialog is started through the hand-over and not by a
  // direct call.
  SetPhases({[](vplat::Script& s) { Drag(s, ElementPoint(0, 3, 3), 25, 12); },
             [](vplat::Script& s) {
               // With no other element to shift against, the drag of (25, 12) is taken back
               // entirely and the left edge is 0 again.
               EXPECT_EQ(Boxes()[0].left, 0);
               Type(s, "40");
             },
             [](vplat::Script& s) { Click(s, Finish()); }});
  ASSERT_TRUE(HandOvers().RunCorrectionDialog);
  HandOvers().RunCorrectionDialog();
  EXPECT_EQ(EventCode, kEvFinish);
  const WindowSnapshot after = WindowSnapshot::Of(n);
  EXPECT_FLOAT_EQ(FontSizeOf(n, 0, 0), 40.0f);
  EXPECT_FLOAT_EQ(FontSizeOf(n, 1, 0), 40.0f);
  EXPECT_EQ(GetTextField(ReadTextBytes(ListBytesOf(WinRec[n], 1) + kElementHeaderBytes).Text), "ab");
  EXPECT_EQ(after.place, before.place);
  EXPECT_GT(after.w, before.w);
  EXPECT_GT(after.h, before.h);
  EXPECT_GT(DarkPixels(FormHwnd[n]), 2 * darkBefore);
  // The record must follow the real window when the larger font widens it.
  EXPECT_EQ(+WinRec[n].WinWidth, after.w);
}

}  // namespace
namespace {

// Selecting an element of the other kind hides and moves the fields: what
// the screen shows where a hidden field stood is the panel again, during the
// drag (the thickness field) and after it (the width field and its label).
TEST_F(DialogTest, HiddenFieldsLeaveNothingBehindOnTheScreen) {
  const int n = MakeWindow({{J("√"), 0, 0, 46, 22}, {"x", 50, 2, 20, 20}});
  // Takes places relative to the panel's corner and compares the screen there with the dialog's
  // kept picture. A hidden field that was not painted over would leave its own pixels on the
  // screen only.
  auto shownAsKept = [](std::initializer_list<POINT> places) {
    const HWND dh = FormHwnd[kDialogWin];
    for (POINT c : places) {
      const int x = correction::PanelX + c.x, y = correction::PanelY + c.y;
      const POINT p = ScreenOf(dh, x, y);
      EXPECT_EQ(vplat::Screen().At(p.x, p.y) & 0xFFFFFF, KeptPixel(dh, x, y)) << c.x << "," << c.y;
    }
  };
  Run(n, {[](vplat::Script& s) {
            EXPECT_EQ(EditMode, 2);
            EXPECT_TRUE(Visible(Edits[5]));
            const POINT p = ElementPoint(1, 3, 3);
            // Pressed but not released, so the next phase finds the drag still in progress and can
            // look at the screen in the middle of it.
            s.Move(p.x, p.y).Press(vplat::MK_LBUTTON, 20).Move(p.x + 4, p.y + 1, 20);
          },
          [&](vplat::Script& s) {
            EXPECT_EQ(correction::DragMoved, 1);  // the drag is on
            shownAsKept({POINT{360 + 10, 125 + 6}});
            s.Release(vplat::MK_LBUTTON, 20);
          },
          [&](vplat::Script& s) {
            EXPECT_EQ(EditMode, 1);
            // A text element moves EDIT3 from 268 to 360, so the first point lies where the width
            // field stood and the second where its label was.
            shownAsKept({POINT{268 + 10, 95 + 10}, POINT{250 + 4, 100 + 4}});
            Click(s, Finish());
          }});
}

}  // namespace

TEST_F(DialogTest, ThePanelShownAgainLeavesTheStatusBarInFrontOfIt) {
  const int n = MakeTextWindow(J("Ａ"));
  // The status bar's first pane lies over the bottom of the main-menu panel.
  RECT bar{};
  vplat::GetWindowRect(StatusHwnd[0], &bar);
  const POINT pane{bar.left + 20, (bar.top + bar.bottom) / 2};
  // The precondition of the test: the point must belong to the status bar beforehand, or the
  // checks after the run would prove nothing.
  ASSERT_EQ(vplat::WindowFromPoint(pane), StatusHwnd[0]);
  const std::uint32_t before = vplat::Screen().At(pane.x, pane.y);
  Run(n, {[](vplat::Script& s) { Click(s, Cancel()); }});
  // The window at the point shows the stacking order and the pixel shows the painting; either
  // could be wrong while the other is right.
  EXPECT_EQ(vplat::WindowFromPoint(pane), StatusHwnd[0]);
  EXPECT_EQ(vplat::Screen().At(pane.x, pane.y), before);
}

// An image element is edited by its width and height, each 8 to 500, without
// the line-thickness field; the size typed is applied and the picture drawn
// at it.
TEST_F(DialogTest, AnImageElementTakesAWidthAndHeightFrom8To500) {
  // A black picture of 50 x 40; shrunk to 40 x 30 every pixel of the box is
  // drawn.
  files::ImageRows = files::ImageRowSet{50, 40, files::Stride24(50), {}};
  // All bytes zero makes every pixel black, so the dark pixels can be counted exactly at the end.
  files::ImageRows.bytes.assign(files::ImageRows.stride * 40, 0);
  // Written to the record of the next free number, which the creation below will take; afterwards
  // CurWin names the new window.
  WinRec.at(NextWinIdx).Origin = kOriginPaste;
  NewElemKind = kKindTyped;
  NewElemAux = 0;
  files::CreateBitmapFontWindow();
  const int n = CurWin;
  ASSERT_EQ(+WinRec[n].TypeBits, kTypeBitmap);
  // Like Type() but without Enter, so that both fields can be filled before the values are
  // checked.
  auto setField = [](vplat::Script& s, int e, const char* text) {
    Click(s, Centre(Edits[e]));
    s.Key(vplat::VK_END);
    for (int k = 0; k < 6; ++k) s.Key(vplat::VK_BACK);
    s.Text(text);
  };
  atOpen_ = [] {
    EXPECT_EQ(EditMode, 2);
    EXPECT_EQ(SelChr, "");
    EXPECT_EQ(Edits[3]->Text(), "50");
    EXPECT_EQ(Edits[4]->Text(), "40");
    EXPECT_TRUE(Visible(Edits[4]));
    EXPECT_FALSE(Visible(Edits[5]));
  };
  Run(n, {[&](vplat::Script& s) {
            setField(s, 3, "7");
            s.Key(vplat::VK_RETURN, 20);
          },
          [&](vplat::Script& s) {
            // The width is made valid first, so the refusal that follows can only concern the
            // height of 501.
            setField(s, 3, "40");
            setField(s, 4, "501");
            s.Key(vplat::VK_RETURN, 20);
          },
          [&](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 0);
            EXPECT_EQ(Messages("値の誤り"),
                      (std::vector<std::string>{J("幅の範囲は 8 ～ 500 です。"), J("高さの範囲は 8 ～ 500 です。")}));
            setField(s, 4, "30");
            s.Key(vplat::VK_RETURN, 20);
          },
          [](vplat::Script& s) {
            EXPECT_EQ(RenderCount, 1);
            EXPECT_FALSE(Visible(Edits[5]));
            Click(s, Finish());
          }});
  const ElementBox b = Boxes().at(0);
  // The right and bottom edges are inclusive: edges 0 and 39 give a width of 40.
  EXPECT_EQ(b.right - b.left + 1, 40);
  EXPECT_EQ(b.bottom - b.top + 1, 30);
  EXPECT_EQ(+WinRec[n].States[1].ContentW, 40);
  EXPECT_EQ(+WinRec[n].States[1].ContentH, 30);
  // 40 x 30 gives 1200 dark pixels: the shrunk picture fills its box without gaps and nothing dark
  // lies outside it.
  EXPECT_EQ(DarkPixels(FormHwnd[n]), 40 * 30);
}

// A dialog that runs out of memory once it stands ends as a cancel does and
// is refused where it was started: the window is back on the main form with
// its record and lists as they were, and the dialog is gone.
TEST_F(DialogTest, ADialogWithoutMemoryEndsAsACancelAndIsRefused) {
  const int n = MakeTextWindow(J("Ab"));
  const FontWindowRecord before = WinRec.at(static_cast<std::size_t>(n));
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(n));
  // The lists are copied separately from the record, so their contents can be compared byte by
  // byte after the refusal.
  const std::vector<std::uint8_t> list0(ListBytesOf(rec, 0), ListBytesOf(rec, 0) + rec.ListBytes);
  const std::vector<std::uint8_t> list1(ListBytesOf(rec, 1), ListBytesOf(rec, 1) + rec.ListBytes);
  // Thrown from inside the pump hook, so it passes through the running dialog. The fixture's
  // inHook_ flag stays set after the throw, and no further script is started while the dialog
  // closes.
  atOpen_ = [] { throw std::bad_alloc(); };
  CurWin = static_cast<std::int16_t>(n);
  // False means the command was refused; a dialog that is played out, even by cancelling, gives
  // true.
  EXPECT_FALSE(RunDrawingCommand([] { RunCorrectionDialog(); }));
  EXPECT_FALSE(DialogOpen);
  EXPECT_FALSE(Forms[kDialogWin]->Visible());
  ASSERT_NE(FormHwnd.at(static_cast<std::size_t>(n)), 0u);
  EXPECT_TRUE(Forms.at(static_cast<std::size_t>(n))->Visible());
  EXPECT_EQ(std::memcmp(&WinRec.at(static_cast<std::size_t>(n)), &before, sizeof before), 0);
  EXPECT_TRUE(std::equal(list0.begin(), list0.end(), ListBytesOf(WinRec.at(static_cast<std::size_t>(n)), 0)));
  EXPECT_TRUE(std::equal(list1.begin(), list1.end(), ListBytesOf(WinRec.at(static_cast<std::size_t>(n)), 1)));
  // Exactly one message under this title: the refusal must be reported once and not again on the
  // way out.
  EXPECT_EQ(Messages("禁止"), std::vector<std::string>{J("メモリーが確保出来ません。")});
}
