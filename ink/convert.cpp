// Ink windows from strokes: the point records, the ink-window record with its
// private heap, the window, and the hand-over to recognition and composing.
#include <algorithm>
#include <cstring>

#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"

namespace velmora {

std::vector<PenPoint> PenPoints(kPenPointsMin);
std::int32_t PointCount;
std::int16_t InkMinX, InkMinY, InkMaxX, InkMaxY;
std::int32_t RunStart, RunEnd;
std::int32_t InkRefW, InkRefH;

namespace {

void RefuseNoMemory() {
  vplat::Beep(3560, 500);
  vforms::MessageBoxA(FormHwnd[0], vplat::Utf8ToCp932("メモリーが確保出来ません。"),
                      vplat::Utf8ToCp932("禁止"), vforms::MB_OK | vforms::MB_ICONSTOP);
}

void Widen(std::int16_t x, std::int16_t y) {
  InkMinX = std::min(InkMinX, x);
  InkMinY = std::min(InkMinY, y);
  InkMaxX = std::max(InkMaxX, x);
  InkMaxY = std::max(InkMaxY, y);
}

}  // namespace

namespace {
InkHeapCalls KernelHeaps() {
  return InkHeapCalls{[](DWORD o, DWORD i, DWORD m) { return vplat::HeapCreate(o, i, m); },
                      [](HANDLE h, DWORD f, DWORD b) { return vplat::HeapAlloc(h, f, b); }};
}
}  // namespace

InkHeapCalls& HeapCalls() {
  static InkHeapCalls calls = KernelHeaps();
  return calls;
}
void UseKernelHeaps() { HeapCalls() = KernelHeaps(); }

InkHandOvers& HandOvers() {
  static InkHandOvers h;
  return h;
}

void BuildPenPoints() {
  PointCount = 0;
  InkMinX = InkMinY = 32767;
  InkMaxX = InkMaxY = -32768;
  const int end = std::min<int>(RunEnd, static_cast<int>(StrokeBuffer.size()) & ~1);
  // Every pair gives one record, so the run's pair count bounds the list.
  const int pairs = std::max(0, (end - RunStart) / 2);
  if (static_cast<int>(PenPoints.size()) < pairs) PenPoints.resize(static_cast<std::size_t>(pairs));
  bool open = false;
  for (int i = std::max(0, static_cast<int>(RunStart)); i + 1 < end; i += 2) {
    PenPoint rec{2, StrokeBuffer[i], StrokeBuffer[i + 1]};
    if (rec.x == kStrokeEnd) {
      if (!open) continue;  // an end pair with no stroke before it carries no point
      rec.code = 3;
      rec.x = PenPoints[PointCount - 1].x;
      rec.y = PenPoints[PointCount - 1].y;
      open = false;
    } else if (!open) {
      rec.code = 1;
      open = true;
    }
    Widen(rec.x, rec.y);
    PenPoints[PointCount++] = rec;
  }
  // The records become relative to the ink box.
  for (int i = 0; i < PointCount; ++i) {
    PenPoints[i].x = vplat::ToInt16(PenPoints[i].x - InkMinX);
    PenPoints[i].y = vplat::ToInt16(PenPoints[i].y - InkMinY);
  }
}

bool StorePenPoints(int n) {
  InkWindowRecord& rec = InkWinRec.at(n);
  const DWORD bytes = static_cast<DWORD>(6 * PointCount);
  const HANDLE heap = HeapCalls().Create(0, bytes, 0);
  if (heap == 0) return false;
  const DWORD addr = HeapCalls().Alloc(heap, HEAP_ZERO_MEMORY, bytes);
  if (addr == 0) {
    vplat::HeapDestroy(heap);
    return false;
  }
  vplat::RtlMoveMemory(addr, PenPoints.data(), bytes);
  rec.PointHeap[0] = heap;
  rec.PointPtr[0] = addr;
  return true;
}

bool ConvertStrokesToInkWindow() {
  if (RunEnd <= RunStart) return false;
  // Refusals come before anything is changed, so no stroke is lost.
  if (!InkWindowNumberFree()) return false;
  BuildPenPoints();
  if (PointCount == 0) return false;
  const int n = NextInkWinIdx;
  InkWindowRecord rec{};
  rec.InkPointCount = PointCount;
  rec.SpanX[0] = rec.SpanX[1] = InkMaxX - InkMinX;
  rec.SpanY[0] = rec.SpanY[1] = InkMaxY - InkMinY;
  InkWinRec.at(n) = rec;
  if (!StorePenPoints(n)) {
    InkWinRec.at(n) = InkWindowRecord{};
    RefuseNoMemory();
    return false;
  }
  CurInkWin = static_cast<std::int16_t>(n);
  if (!LoadInkWindowForm()) return false;
  vforms::Form* f = InkForms.at(CurInkWin);
  if (f != nullptr) f->Move(InkMinX, InkMinY);
  BandW = InkMaxX - InkMinX + 1;
  BandH = InkMaxY - InkMinY + 1;
  InkRefW = BandW;
  InkRefH = BandH;
  LoadInkPoints();
  DrawInkWindow();

  InkHandOvers& h = HandOvers();
  if (!h.RunRecognitionDialog) return true;
  h.RunRecognitionDialog();
  // An end request given up on in the dialog composes nothing either.
  if (InkWinRec.at(CurInkWin).BoxCount <= 0 || SelCount <= 0 || vforms::ProgramEnded()) {
    // Nothing recognised: there is nothing to compose; the windows the
    // dialog hid come back.
    if (Forms[kMainForm] != nullptr) Forms[kMainForm]->Show();
    if (Forms[kDrawWin] != nullptr) Forms[kDrawWin]->Show();
    return true;
  }
  ComposeInkWindows();
  return true;
}

void ink::ConvertNewStrokes() {
  if (StrokeDone >= StrokeLenUp) return;
  RunStart = static_cast<std::int32_t>(StrokeDone);
  RunEnd = static_cast<std::int32_t>(StrokeLenUp);
  // A refused conversion is not tried again on the next pass (the refusal
  // would repeat for as long as the pointer rests in the band); its strokes
  // stay in the buffer and can still be taken with a right-drag rectangle.
  ConvertStrokesToInkWindow();
  StrokeDone = StrokeLenUp;
}

}  // namespace velmora
