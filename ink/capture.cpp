// Stroke capture in the drawing window.
#include <algorithm>
#include <optional>
#include <vector>

#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/input.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"

namespace velmora {

std::int16_t PrevPenX, PrevPenY, PenX, PenY, StrokePoints;

namespace {

// The refusal tone of the program.
void RefusalBeep() { vplat::Beep(3560, 500); }

vforms::Form* DrawingWindow() { return Forms[kDrawWin]; }

PenSource DrawingWindowPen() {
  PenSource s;
  s.LeftDown = [] {
    vforms::Form* f = DrawingWindow();
    return f != nullptr && f->Exists() && f->LeftButtonDown();
  };
  s.Position = [] {
    vforms::Form* f = DrawingWindow();
    return (f != nullptr && f->Exists()) ? f->LastMousePos() : POINT{0, 0};
  };
  s.Press = [](POINT& at, std::uint64_t& number) {
    vforms::Form* f = DrawingWindow();
    if (f == nullptr || !f->Exists()) return false;
    const vplat::MouseState m = vplat::WindowMouse(f->hWnd());
    if (!m.downSeen) return false;
    at = m.downPos;
    number = m.presses;
    return true;
  };
  s.Moves = [](std::vector<POINT>& out) {
    vforms::Form* f = DrawingWindow();
    if (f != nullptr) f->TakeHeldMoves(out);
    else out.clear();
  };
  // A pass of the stroke's loop rests until the pointer moves again.
  s.Pump = [] { vforms::DoEventsAndRest(); };
  s.DrawLine = [](POINT a, POINT b) {
    vforms::Form* f = DrawingWindow();
    if (f != nullptr && f->Exists()) f->Line(a.x, a.y, b.x, b.y, 0x000000);
  };
  return s;
}

PenSource& PenSlot() {
  static PenSource pen = DrawingWindowPen();
  return pen;
}

// Room of the buffer: the values it may hold (never more than it has).
int Capacity() { return std::min<int>(kStrokeBufferSize, static_cast<int>(StrokeBuffer.size())); }

// A pointer position as a stored coordinate. 32767 marks the end pair, so a
// coordinate never takes that value.
std::int16_t Coord(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32766)); }

void Store(int at, int x, int y) {
  StrokeBuffer[at] = Coord(x);
  StrokeBuffer[at + 1] = Coord(y);
}

}  // namespace

PenSource& Pen() { return PenSlot(); }
void UseDrawingWindowPen() { PenSlot() = DrawingWindowPen(); }

bool BeginStroke(int x, int y) {
  const int len = static_cast<int>(StrokeLen);
  // The shortest stroke takes six values: two points and the end pair.
  if (len + 6 > Capacity()) {
    RefusalBeep();
    return false;
  }
  Store(len, x, y);
  StrokeLen = static_cast<float>(len + 2);
  StrokePoints = 1;
  return true;
}

bool AddStrokePoint(int x, int y) {
  const int len = static_cast<int>(StrokeLen);
  // A further point must leave room for the end pair.
  if (len + 4 > Capacity()) {
    RefusalBeep();
    return false;
  }
  Store(len, x, y);
  StrokeLen = static_cast<float>(len + 2);
  if (StrokePoints < 32767) ++StrokePoints;
  return true;
}

void EndStroke() {
  int len = static_cast<int>(StrokeLen);
  if (StrokePoints > 1) {
    StrokeBuffer[len] = kStrokeEnd;
    StrokeBuffer[len + 1] = kStrokeEnd;
    len += 2;
  } else {
    len -= 2;
  }
  StrokeLen = static_cast<float>(len);
  StrokeLenUp = StrokeLen;
}

namespace {

// The press during which the pen was armed (the call that found DrawArmed 0
// with the button held): the stroke that press goes on into starts where
// the pointer is on the later pass, not where it went down. kAnyPress when
// the source did not say which press it was.
constexpr std::uint64_t kAnyPress = ~std::uint64_t{0};
std::optional<std::uint64_t> armingPress;

}  // namespace

void ForgetArmingPress() { armingPress.reset(); }

void ink::CaptureStroke() {
  PenSource& pen = Pen();
  if (!pen.LeftDown()) return;
  POINT pressAt{};
  std::uint64_t press = 0;
  const bool pressKnown = pen.Press && pen.Press(pressAt, press);
  if (DrawArmed == 0) {
    DrawArmed = 1;
    armingPress = pressKnown ? press : kAnyPress;
    return;
  }
  // A stroke starts at its press: the moves that came after it, however
  // quickly (in the very pass that brought the press), are its next
  // points. The press that only armed the pen is the exception: its stroke
  // starts where the pointer is now, and the moves before came before it.
  const bool armedByThisPress = armingPress && (*armingPress == kAnyPress || *armingPress == press);
  const bool fromPress = pressKnown && !armedByThisPress;
  armingPress.reset();
  std::vector<POINT> moves;
  if (pen.Moves) pen.Moves(moves);
  if (!fromPress) moves.clear();
  const POINT p = fromPress ? pressAt : pen.Position();
  PrevPenX = Coord(p.x);
  PrevPenY = Coord(p.y);
  PenX = PrevPenX;
  PenY = PrevPenY;
  if (!BeginStroke(PenX, PenY)) {
    // The buffer is full: wait out the press so that it is not taken again.
    while (pen.LeftDown() && !vforms::ProgramEnded()) pen.Pump();
    return;
  }
  bool full = false;
  // Every position reported is a point, in order: a fast stroke brings
  // several moves in one pass, and the newest alone would cut its curves
  // into long straight segments.
  auto addPoints = [&] {
    for (const POINT& m : moves) {
      const std::int16_t x = Coord(m.x), y = Coord(m.y);
      if (x == PrevPenX && y == PrevPenY) continue;
      if (!AddStrokePoint(x, y)) {
        full = true;  // the stroke ends here; the rest of the press is ignored
        return;
      }
      PenX = x;
      PenY = y;
      pen.DrawLine(POINT{PrevPenX, PrevPenY}, POINT{PenX, PenY});
      PrevPenX = PenX;
      PrevPenY = PenY;
    }
  };
  addPoints();
  // The end request ends the stroke where it is.
  while (pen.LeftDown() && !vforms::ProgramEnded()) {
    pen.Pump();
    if (full) continue;
    moves.clear();
    if (pen.Moves) pen.Moves(moves);
    if (moves.empty()) moves.push_back(pen.Position());
    addPoints();
  }
  EndStroke();
}

}  // namespace velmora
