// The frame of the recognition dialog: the set-up of its windows, the ink
// strip, the loop over characters, the character boxes and the finish; the
// library-open report; and the hand-overs that connect the dialog to the shell
// and the ink windows.
#include <algorithm>
#include <cstring>
#include <new>

#include "ground/seams.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "recogdialog/dialog.h"

namespace velmora::recog {

namespace {

vforms::Form* Win(int n) {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  return f && f->Exists() ? f : nullptr;
}

// The heap copies of the boxes. False, with nothing kept, when a heap or a
// block cannot be had.
bool StoreBoxCopies() {
  BoxHeaps = {};
  BoxBlocks = {};
  if (BoxCount <= 0) return true;
  const DWORD bytes = static_cast<DWORD>(BoxCount) * sizeof(CharBox);
  for (int k = 0; k < 2; ++k) {
    const HANDLE heap = vplat::HeapCreate(0, bytes, 0);
    const DWORD block = heap ? vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes) : 0;
    if (!block) {
      if (heap) vplat::HeapDestroy(heap);
      if (k == 1) vplat::HeapDestroy(BoxHeaps[0]);
      BoxHeaps = {};
      BoxBlocks = {};
      return false;
    }
    vplat::RtlMoveMemory(block, CharBoxes.data(), bytes);
    BoxHeaps[static_cast<std::size_t>(k)] = heap;
    BoxBlocks[static_cast<std::size_t>(k)] = block;
  }
  return true;
}

void SetUpWindows(const InkInput& ink);
void RecognizeInk(const InkInput& ink);
void EndDialog(std::uint8_t hasRoot);
void HideDialog();
void DrawStrip(const InkInput& ink);

}  // namespace

void RunRecognitionDialog() {
  const InkInput ink = InkSource()();
  SetDialogInk(ink.points, ink.count);
  try {
    RecognizeInk(ink);
  } catch (const std::bad_alloc&) {
    // Without the memory to go on, the ink window keeps what it had (its
    // strokes, no new boxes), the dialog goes, and the failure is refused
    // where the command started.
    BoxCount = 0;
    try {
      HideDialog();
    } catch (const std::bad_alloc&) {
      // What could not be hidden goes with the next showing.
    }
    SetDialogInk(nullptr, 0);
    throw;
  }
}

namespace {

void RecognizeInk(const InkInput& ink) {
  SetUpWindows(ink);

  GroupStart = 0;
  BoxCount = 0;
  RecText.clear();
  std::uint8_t hasRoot = 0;
  for (CharBox& b : CharBoxes) b.IsRoot = 0;

  // Only complete strokes make a turn; points after the last pen-up record
  // (which a sound ink window never has) are left unrecognised.
  while (ink.points && GroupStart < ink.count && StrokesLeft(ink.points, ink.count, GroupStart) &&
         !vforms::ProgramEnded()) {
    if (BoxCount >= kCharBoxCount) {
      vforms::MessageBoxA(FormHwnd[kDialogWin], TooManyCharactersText(), Cp932("文字認識エラー"),
                          vforms::MB_OK | vforms::MB_ICONSTOP);
      break;
    }
    RecognizeNextCharacter();
    J = ChosenJ;
    MeasureStrokeGroup();
    const std::string c = NormaliseAccepted(ResultChar);
    StrokeGroup& g = StrokeGroups[J];
    g.Chars[0] = FixedText4(c);
    CharBox& box = CharBoxes[static_cast<std::size_t>(BoxCount)];
    box = CharBox{};
    if (c == Cp932("√")) {
      hasRoot = 1;
      box.IsRoot = 1;
    }
    if (c.size() == 1) g.Kind = 2;
    std::memcpy(box.Candidates[0], g.Chars[0].data(), 4);
    box.X = Measure.MinX;
    box.Y = Measure.MinY;
    box.W = static_cast<std::int16_t>(Measure.MaxX - Measure.MinX + 1);
    box.H = static_cast<std::int16_t>(Measure.MaxY - Measure.MinY + 1);
    box.Kind = g.Kind;
    box.FirstPoint = static_cast<std::int16_t>(StrokeGroups[0].Start);
    box.PointCount = static_cast<std::int16_t>(g.End - StrokeGroups[0].Start);
    box.UnderRoot = 0;
    ++BoxCount;
    GroupStart = g.End;
    PrintDiagnostics(12, ConfirmedLine(J, g.Chars[0], g.Scores[0], g.UnitScores[0]), true);
    RecText += Text4Bytes(g.Chars[0]);
  }

  if (!StoreBoxCopies()) {
    vforms::MessageBoxA(FormHwnd[kDialogWin], Cp932("メモリーが確保出来ません。"), Cp932("文字認識エラー"),
                        vforms::MB_OK | vforms::MB_ICONSTOP);
    BoxCount = 0;
    hasRoot = 0;
  }
  PrintDiagnostics(15, RecText, true);
  EndDialog(hasRoot);
  SetDialogInk(nullptr, 0);
}

// The ink window takes the boxes found (BoxCount of them), then HideDialog.
void EndDialog(std::uint8_t hasRoot) {
  if (CurInkWin >= 0 && CurInkWin < kTableSize) {
    InkWindowRecord& rec = InkWinRec[static_cast<std::size_t>(CurInkWin)];
    rec.BoxCount = BoxCount;
    for (int k = 0; k < 2; ++k) {
      rec.BoxHeap[k] = BoxHeaps[static_cast<std::size_t>(k)];
      rec.BoxPtr[k] = BoxBlocks[static_cast<std::size_t>(k)];
    }
    rec.SelOffX = 0;
    rec.SelOffY = 0;
    rec.HasRoot = hasRoot;
  }
  InkHasRoot = hasRoot;
  SelList[0] = CurInkWin;
  SelCount = 1;
  HideDialog();
}

// The dialog and the windows it showed go.
void HideDialog() {
  DropStaleFinishPresses();
  Forms.at(kDialogWin)->Hide();
  if (vforms::Form* w7 = Win(kLowercaseWin)) w7->Hide();
  vforms::Form& e = *Edits.at(3);
  e.SetFontName("MS UI Gothic");
  e.SetFontItalic(false);
  e.SetFontSize(16);
  if (vforms::Form* palette = Win(kSymbolPalette)) palette->Hide();
}

}  // namespace

[[noreturn]] void ReportLibraryOpenError() {
  Title = Cp932("DLL OPEN エラー");
  MsgText = OpenFailureText(LibOpenCode, MsgText);
  vforms::MessageBoxA(FormHwnd[kMainForm], MsgText, Title, vforms::MB_OK | vforms::MB_ICONSTOP);
  EndProgram(2);
}

namespace {

void SetUpWindows(const InkInput& ink) {
  if (vforms::Form* f = Win(kMainForm)) f->Hide();
  if (vforms::Form* f = Win(kDrawWin)) f->Hide();
  vforms::Form& d = *Forms.at(kDialogWin);
  d.SetSize(710 + d.Width() - d.ScaleWidth(), 370 + d.Height() - d.ScaleHeight());
  d.Move(vplat::RoundAway((ScreenW - 710) / 2.0), vplat::RoundAway((ScreenH - 370) / 2.0));
  d.PaintPicture(ResPicture(0), 0, 0);
  d.SetCaption(Cp932("ストロークの区切りと認識結果に対する処理"));
  d.LineBox(154, 10, 699, 54, 0x000000, true, 0x000000);
  DrawStrip(ink);
  Edits.at(4)->Hide();
  Buttons.at(3)->Move(330, 310);
  d.Show();
  if (vforms::Form* w7 = Win(kLowercaseWin)) {
    w7->Move(500, 10);
    w7->Show();
  }
  Edits.at(3)->SetFontSize(16);
  vforms::Form& w2 = *Forms.at(kPopupWin);
  w2.SetBackColor(0xFFFFFF);
  w2.Cls();
  w2.Move(10, 10, 500, 300);
  w2.Show();
  w2.SetFontSize(16);
}

void DrawStrip(const InkInput& ink) {
  vforms::Form& d = *Forms.at(kDialogWin);
  const StripScale scale = InkStripScale(ink.width, ink.height);
  constexpr COLORREF ink_colour = 0x00CCFF;
  d.SetForeColor(ink_colour);
  d.SetFillColor(ink_colour);
  POINT prev{154, 20};
  for (std::int32_t i = 0; i < ink.count; ++i) {
    const POINT q = InkStripPoint(scale, ink.points[i]);
    if (ink.points[i].code == 1) prev = q;
    d.Line(prev.x, prev.y, q.x, q.y, ink_colour);
    prev = q;
  }
}

InkInput InkOfCurrentWindow() {
  InkInput in;
  in.points = PenPoints.data();
  in.count = std::min<std::int32_t>(PointCount, static_cast<std::int32_t>(PenPoints.size()));
  if (CurInkWin >= 0 && CurInkWin < kTableSize) {
    const InkWindowRecord& rec = InkWinRec[static_cast<std::size_t>(CurInkWin)];
    in.width = rec.SpanX[1] + 1;
    in.height = rec.SpanY[1] + 1;
  }
  return in;
}

const bool installed = [] {
  InstallRecognitionHandOvers();
  return true;
}();

}  // namespace

void InstallRecognitionHandOvers() {
  Seams().ReportLibraryOpenFailure = [] {
    LibOpenCode = LibraryOpenResult;
    ReportLibraryOpenError();
  };
  HandOvers().RunRecognitionDialog = &RunRecognitionDialog;
}

InkInput DefaultInkInput() { return InkOfCurrentWindow(); }

}  // namespace velmora::recog
