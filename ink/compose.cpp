// The right button in the drawing window: converting pending strokes, the
// strokes inside a right-drag rectangle, or composing the ink windows inside
// it into one font window.
#include <algorithm>
#include <cstring>
#include <string>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "ink/services.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"

namespace velmora {

using namespace vplat;

std::int32_t DragMoves;
std::uint8_t DragMoved;
// The stroke search passes its results on through these. ScanIdx steps through StrokeBuffer by x,
// y pairs, and StrokeEndIdx is one past the stroke's end pair, so it is also where the next stroke
// starts.
std::int32_t ScanIdx, StrokeEndIdx;
std::int16_t AtBufferEnd, RunFound;  // FailFlag is the program-wide flag of ground/state.h
std::uint8_t BandPenStyle;
std::int32_t BandColor;

namespace {

// StrokeLen is a float kept apart from the buffer, so it is held to the buffer's real size before
// it bounds an index.
int StrokeValues() {
  return std::min<int>(static_cast<int>(StrokeLen), static_cast<int>(StrokeBuffer.size()));
}

bool OptionChecked(const char* item) {
  const InkHandOvers& h = HandOvers();
  if (h.OptionChecked) return h.OptionChecked(item);
  return InkOptionChecked(item);
}

void ShowMainAndDrawingWindow() {
  if (Forms[kMainForm] != nullptr && Forms[kMainForm]->Exists()) Forms[kMainForm]->Show();
  if (Forms[kDrawWin] != nullptr && Forms[kDrawWin]->Exists()) Forms[kDrawWin]->Show();
}

void SetMainPointer(int shape) {
  if (Forms[kMainForm] != nullptr && Forms[kMainForm]->Exists()) Forms[kMainForm]->SetMousePointer(shape);
}

void RestackInk() {
  const InkHandOvers& h = HandOvers();
  if (h.RestackInkWindows) {
    h.RestackInkWindows();
    return;
  }
  InkRestackInkWindows();
}

// A plain right-drag in the drawing window while the editing subsystem's band
// is not there: follows the pointer, counts its moves and selects the ink
// windows that the band meets, least recently used first.
void PlainRightDrag() {
  const HWND host = FormHwnd[kDrawWin];
  RECT hr{};
  vplat::GetWindowRect(host, &hr);
  POINT p{};
  vplat::GetCursorPos(&p);
  // The band is measured from the outer corner of the window, frame and caption included;
  // ConvertEnclosedStrokes takes those off later.
  BandL = p.x - hr.left;
  BandT = p.y - hr.top;
  DragMoves = 0;
  POINT prev = p;
  while (vplat::GetAsyncKeyState(VK_RBUTTON) < 0 && !vforms::ProgramEnded()) {
    vforms::DoEventsAndRest();
    vplat::GetCursorPos(&p);
    if (p.x == prev.x && p.y == prev.y) continue;
    // This comes to p.x - hr.left: with the window at 100 and the press at 150, BandL is 50, and a
    // pointer at 180 gives BandR 80. Without a move BandR and BandB keep their former values.
    BandR = BandL + (p.x - (hr.left + BandL));
    BandB = BandT + (p.y - (hr.top + BandT));
    prev = p;
    ++DragMoves;
  }
  // A drag to the left or upwards leaves the sides reversed, and the tests below need them in
  // order.
  if (BandL > BandR) std::swap(BandL, BandR);
  if (BandT > BandB) std::swap(BandT, BandB);
  SelCount = 0;
  std::vector<int> hits;
  for (int i = 0; i < NextInkWinIdx && i < kTableSize; ++i) {
    if (InkFormHwnd[i] == 0 || !vplat::IsWindow(InkFormHwnd[i])) continue;
    RECT r{};
    vplat::GetWindowRect(InkFormHwnd[i], &r);
    const int l = r.left - hr.left, t = r.top - hr.top;
    // A RECT's right and bottom lie one past the last pixel, hence the - 1. All sides are then
    // inclusive, and a window that shares a single pixel with the band is selected.
    const int rr = l + (r.right - r.left) - 1, b = t + (r.bottom - r.top) - 1;
    if (l <= BandR && rr >= BandL && t <= BandB && b >= BandT) hits.push_back(i);
  }
  // Least recently used first; windows the recent list does not hold follow.
  auto rank = [](int n) {
    // Entry 0 of InkRecent ranks kListSize and entry 2 ranks kListSize - 2, so later entries sort
    // first. A window not in the list ranks above kListSize, in order of its number.
    for (int k = 0; k < std::min<int>(InkRecentCount, kListSize); ++k)
      if (InkRecent[k] == n) return kListSize - k;
    return kListSize + 1 + n;
  };
  std::stable_sort(hits.begin(), hits.end(), [&](int a, int b) { return rank(a) < rank(b); });
  for (int n : hits) {
    // SelList has room for kListSize windows; hits beyond that are dropped from the end of the
    // sorted order.
    if (SelCount >= kListSize) break;
    SelList[SelCount++] = static_cast<std::int16_t>(n);
  }
}

}  // namespace

float CreationMagnification() {
  static constexpr struct {
    const char* item;
    float factor;
  } kFactors[] = {{"ctrl31", 0.6f}, {"ctrl32", 0.8f}, {"ctrl33", 1.0f}, {"ctrl34", 1.2f}, {"ctrl35", 1.4f}};
  // Stays 1.0 when no item is marked. The loop does not stop at a match, so the last marked item
  // decides.
  float f = 1.0f;
  for (const auto& k : kFactors)
    if (OptionChecked(k.item)) f = k.factor;
  return f;
}

// With two points at 0..3 and the end pair at 4 and 5, a scan from 0 gives StrokeEndIdx 6. A
// stroke without an end pair is cut off at the stored length.
void FindStrokeEnd() {
  const int len = StrokeValues();
  int i = ScanIdx;
  while (i + 1 < len && StrokeBuffer[i] != kStrokeEnd) i += 2;
  StrokeEndIdx = std::min(i + 2, std::max(len, ScanIdx));
  AtBufferEnd = StrokeEndIdx >= len ? 1 : 0;
}

// Moves ScanIdx to the pair that hit, or to the stroke's end when none did, so a caller that needs
// the start must save it first.
bool TestStrokeInRect() {
  FindStrokeEnd();
  FailFlag = 0;
  for (; ScanIdx + 1 < StrokeEndIdx; ScanIdx += 2) {
    const int x = StrokeBuffer[ScanIdx], y = StrokeBuffer[ScanIdx + 1];
    if (BandL <= x && x <= BandR && BandT <= y && y <= BandB) {
      FailFlag = 1;
      break;
    }
  }
  return FailFlag == 1;
}

void FindStrokesInRect() {
  ScanIdx = 0;
  RunFound = 0;
  const int len = StrokeValues();
  if (len <= 0) return;
  for (;;) {
    const int start = ScanIdx;
    if (TestStrokeInRect()) {
      RunFound = 1;
      RunStart = start;
      RunEnd = StrokeEndIdx;
      // The run grows until the first stroke that misses. With strokes at 0..5, 6..11 and 12..17
      // and only the last two hit, RunStart is 6 and RunEnd 18. Strokes that hit after a gap are
      // not taken.
      while (AtBufferEnd == 0) {
        ScanIdx = StrokeEndIdx;
        if (!TestStrokeInRect()) break;
        RunEnd = StrokeEndIdx;
      }
      return;
    }
    if (AtBufferEnd == 1) return;
    ScanIdx = StrokeEndIdx;
  }
}

void ConvertEnclosedStrokes() {
  if (StrokeLen == 0 || DragMoves < 3) return;
  // Strokes are stored in client pixels, so the band is shifted by the frame and caption: with a
  // frame of 4 and a caption of 20, a BandT of 74 becomes 50. The shift is made in place and must
  // happen once per drag.
  BandL -= FrameCX;
  BandR -= FrameCX;
  BandT -= FrameCY + CaptionCY;
  BandB -= FrameCY + CaptionCY;
  FindStrokesInRect();
  if (RunFound == 0) return;
  ConvertStrokesToInkWindow();
}

void ink::EncloseAndCompose() {
  // Pending strokes come before any drag. ConvertNewStrokes moves StrokeDone up to StrokeLenUp
  // even when the conversion is refused, so the next right press gets past this test.
  if (StrokeDone < StrokeLenUp) {
    ink::ConvertNewStrokes();
    return;
  }
  RestackInk();
  // HostForm and the two band settings are set before the tracking hook runs; PlainRightDrag reads
  // none of them.
  HostForm = 1;
  BandPenStyle = 2;  // PS_DOT
  BandColor = 0xFF0000;
  const InkHandOvers& h = HandOvers();
  if (h.TrackRightDragSelection)
    h.TrackRightDragSelection();
  else
    PlainRightDrag();
  if (DragMoves < 3) return;
  // A band that met no ink window is taken as a rectangle around strokes instead.
  if (SelCount == 0) {
    ConvertEnclosedStrokes();
    return;
  }
  // The corner common to all selected windows must be known before any offset can be stored, hence
  // two passes with the same checks. Windows at left 300 and 340 get SelOffX 0 and 40, which keeps
  // their layout in the composed window.
  int minL = 0, minT = 0;
  bool any = false;
  for (int k = 0; k < SelCount; ++k) {
    const int n = SelList[k];
    if (n < 0 || n >= kTableSize || InkFormHwnd[n] == 0 || !vplat::IsWindow(InkFormHwnd[n])) continue;
    RECT r{};
    vplat::GetWindowRect(InkFormHwnd[n], &r);
    minL = any ? std::min<int>(minL, r.left) : r.left;
    minT = any ? std::min<int>(minT, r.top) : r.top;
    any = true;
  }
  for (int k = 0; k < SelCount; ++k) {
    const int n = SelList[k];
    if (n < 0 || n >= kTableSize || InkFormHwnd[n] == 0 || !vplat::IsWindow(InkFormHwnd[n])) continue;
    RECT r{};
    vplat::GetWindowRect(InkFormHwnd[n], &r);
    InkWinRec[n].SelOffX = static_cast<std::int16_t>(r.left - minL);
    InkWinRec[n].SelOffY = static_cast<std::int16_t>(r.top - minT);
  }
  ComposeInkWindows();
}

namespace {

// The working box copy of ink window n, as bytes (empty when it has none).
std::vector<std::uint8_t> WorkingBoxes(int n) {
  const InkWindowRecord& rec = InkWinRec.at(n);
  if (rec.BoxCount <= 0) return {};
  const DWORD bytes = static_cast<DWORD>(rec.BoxCount) * kCharBoxSize;
  // A count alone does not prove that the block is there, so the range is checked before the copy
  // reads it.
  if (!vplat::IsValidRange(rec.BoxPtr[1], bytes)) return {};
  std::vector<std::uint8_t> raw(bytes);
  vplat::RtlMoveMemory(raw.data(), rec.BoxPtr[1], bytes);
  return raw;
}

std::vector<CharBoxInput> SelectedCharBoxes() {
  std::vector<CharBoxInput> boxes;
  for (int k = 0; k < SelCount && k < kListSize; ++k) {
    const int n = SelList[k];
    if (n < 0 || n >= kTableSize) continue;
    const std::vector<std::uint8_t> raw = WorkingBoxes(n);
    const InkWindowRecord& rec = InkWinRec[n];
    // raw can be empty while BoxCount is not, so the byte size is passed along with the count. The
    // offsets place the boxes of all windows on one common origin.
    for (CharBoxInput& b : CharBoxesOf(raw.data(), raw.size(), rec.BoxCount, rec.SelOffX, rec.SelOffY))
      boxes.push_back(std::move(b));
  }
  return boxes;
}

}  // namespace

std::vector<std::string> ink::InkBoxCharacters(int n) {
  std::vector<std::string> out;
  if (n < 0 || n >= kTableSize) return out;
  const std::vector<std::uint8_t> raw = WorkingBoxes(n);
  // Only the texts are used here, so no offset is needed.
  for (const CharBoxInput& b : CharBoxesOf(raw.data(), raw.size(), InkWinRec[n].BoxCount, 0, 0))
    out.push_back(b.text);
  return out;
}

namespace {

// The most characters one font window holds: its element list must stay
// within 32767 bytes.
constexpr std::size_t kMaxComposed = 32767 / kTextElementLength;

// An accepted result that becomes no window: the user is told why, and the
// main form and the drawing window come back.
void ReportNoFontWindow(const std::string& utf8Why) {
  // The pointer is reset and the windows are shown before the box opens, because the box holds up
  // this routine until it is answered.
  SetMainPointer(0);
  ShowMainAndDrawingWindow();
  vforms::MessageBoxA(FormHwnd[0], vplat::Utf8ToCp932(utf8Why), vplat::Utf8ToCp932("合成できません"),
                      vforms::MB_OK | vforms::MB_ICONEXCLAMATION);
}

}  // namespace

void ComposeInkWindows() {
  // Each early return below sets the pointer back to 0, directly or through ReportNoFontWindow.
  SetMainPointer(2);
  const std::vector<CharBoxInput> boxes = SelectedCharBoxes();
  if (boxes.empty()) {
    // An empty selection ends without a message; selected windows without characters are explained
    // to the user.
    if (SelCount > 0) {
      ReportNoFontWindow("選ばれたインクウィンドウには認識された文字がありません。");
    } else {
      SetMainPointer(0);
      ShowMainAndDrawingWindow();
    }
    return;
  }
  // The limit and the free window number are checked before anything is built, so these refusals
  // have nothing to undo.
  if (boxes.size() > kMaxComposed) {
    ReportNoFontWindow("一度に合成できるのは " + std::to_string(kMaxComposed) + " 文字までです（選ばれた文字は " +
                       std::to_string(boxes.size()) + " 文字）。");
    return;
  }
  if (!FontWindowNumberFree()) {
    ReportNoFontWindow("フォントウィンドウの数が上限に達しました。");
    return;
  }
  if (!BuildFontWindowFromBoxes(boxes)) {
    ReportNoFontWindow("メモリーが確保出来ません。");
    return;
  }
  // Set before RenderFontWindow, so that the first rendering already has the chosen magnification.
  ScaleX = ScaleY = CreationMagnification();
  FontWindowRecord& rec = WinRec.at(CurWin);
  if (!RenderFontWindow()) {
    // Once the boxes are built the record owns heaps, so this failure and the one of
    // CreateWindowFromWorkBitmap must free them.
    FreeFontWindowHeaps(rec);
    // A full stop (the accepted "・" and "．" become one) is drawn only up to
    // 50 pixels high: name that case, it is the one a user meets.
    const bool onlyStops =
        std::all_of(boxes.begin(), boxes.end(), [](const CharBoxInput& b) { return b.text == "."; });
    // An empty list has already returned above, so onlyStops means that there really are stops and
    // nothing else.
    ReportNoFontWindow(onlyStops ? "「・」「．」は高さ 50 ピクセルを超えると描かれません。小さく書いて下さい。"
                                 : "認識結果の文字を描けませんでした（描かれたものがありません）。");
    return;
  }
  // The magnified list becomes the initial one: later renderings scale from it.
  std::uint8_t* init = ListBytesOf(rec, 0);
  const std::uint8_t* cur = ListBytesOf(rec, 1);
  if (init != nullptr && cur != nullptr)
    std::memcpy(init, cur, static_cast<std::size_t>(rec.ElementCount) * kTextElementLength);
  if (!CreateWindowFromWorkBitmap()) {
    FreeFontWindowHeaps(rec);
    ReportNoFontWindow("フォントウィンドウを作れませんでした。");
    return;
  }
  const InkHandOvers& h = HandOvers();
  // The dialog needs both the ctrl1 mark and a filled hook; otherwise the two windows are shown
  // again here.
  if (OptionChecked("ctrl1") && h.RunCorrectionDialog)
    h.RunCorrectionDialog();
  else
    ShowMainAndDrawingWindow();
}

}  // namespace velmora
