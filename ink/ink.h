// Pen input and ink windows: strokes written in the drawing window, the ink
// windows made from them, their drawing, the right button in the drawing
// window, the mouse on font and ink windows, and the tooltip box.
//
// Like the rest of the program these routines share their state instead of
// passing arguments; the variables below are the ones this subsystem owns.
// The stroke buffer and its indices, the window tables and the pointer state
// are in ground/state.h; the drawing variables (BandW, BandH, MarginX, MarginY,
// InkColor, BackColor, PenW, ListW, ListH, DrawDC, WinDC, Bmp) in
// fontwin/render_state.h.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ground/ink_records.h"
#include "platform/core/wintypes.h"
#include "recognizer/norvel.h"

namespace velmora {

using norvel::PenPoint;

// ---------------------------------------------------------------------------
// Stroke capture
// ---------------------------------------------------------------------------
extern std::int16_t PrevPenX, PrevPenY;  // the previous point of the stroke being written
extern std::int16_t PenX, PenY;          // the newest point
extern std::int16_t StrokePoints;        // points of the stroke being written

// Where the pen is read from and the stroke drawn. The default reads the
// drawing window Forms[1] (its left button, last pointer position and the
// moves it saw while the button was held, in client pixels), lets the forms
// layer process messages and draws with its Line.
struct PenSource {
  std::function<bool()> LeftDown;
  std::function<POINT()> Position;
  // The positions reported since the last call, oldest first, when the
  // source keeps them (replaces the list); without it, or when it gives
  // none, a pass reads Position alone.
  std::function<void(std::vector<POINT>&)> Moves;
  // Where the press now held went down and its number, which grows with
  // every press, when the source knows them (false otherwise). A stroke
  // then starts at its press, and the moves since the press follow it.
  std::function<bool(POINT& at, std::uint64_t& number)> Press;
  std::function<void()> Pump;
  std::function<void(POINT from, POINT to)> DrawLine;  // black, both end pixels
};
PenSource& Pen();             // the source in use
void UseDrawingWindowPen();   // back to the default

// The four entries of the shell's pointer tracking are in namespace ink (the
// calls velmora::CaptureStroke ... of ground/seams.h dispatch to them).
namespace ink {
// Records one stroke while the drawing window reports its left button down
// (the first call with DrawArmed 0 only arms). A stroke that would not fit
// into StrokeBuffer with its end pair ends early, with a beep; a buffer with no
// room for another stroke records nothing and beeps.
void CaptureStroke();
// Converts the strokes since the last conversion (see below).
void ConvertNewStrokes();
// The right button in the drawing window or on an ink window (see below).
void EncloseAndCompose();
// The mouse on the font or ink window HoverWin (see below).
void HandleWindowMouse();
// The recognised characters of ink window n (its working box copy), for the
// status bar.
std::vector<std::string> InkBoxCharacters(int n);
// Puts the five routines above into the shell's seams (the program does this
// at start; tests that reset the seams call it again).
void InstallIntoShell();
}  // namespace ink

// The smaller steps of CaptureStroke on StrokeBuffer, StrokeLen, StrokeLenUp.
// BeginStroke stores the first point (false, with the beep, when no stroke of
// two points fits any more); AddStrokePoint stores a further point (false,
// with the beep, when the end pair would no longer fit: the stroke must end);
// EndStroke stores the end pair, or removes a lone first point.
bool BeginStroke(int x, int y);
bool AddStrokePoint(int x, int y);
void EndStroke();
// Forgets which press armed the pen (ResetInkState does it).
void ForgetArmingPress();

// ---------------------------------------------------------------------------
// Ink windows from strokes
// ---------------------------------------------------------------------------
constexpr int kPenPointsMin = 5001;   // PenPoints always has at least 0..5000
constexpr int kInkWinLimit = 1501;    // ink windows 0..1500
constexpr std::int32_t kInkColor = 0xFFFFFF;
constexpr std::int32_t kInkBackColor = 0x404040;

// The points of the ink window being made or last loaded. The array grows
// when a conversion needs more than 5,001 records.
extern std::vector<PenPoint> PenPoints;
extern std::int32_t PointCount;
extern std::int16_t InkMinX, InkMinY, InkMaxX, InkMaxY;  // ink box, client pixels
extern std::int32_t RunStart, RunEnd;  // StrokeBuffer run being converted
extern std::int32_t InkRefW, InkRefH;  // the ink box at conversion: scale 1

// Fills PenPoints and PointCount from StrokeBuffer[RunStart, RunEnd) with the
// points relative to their ink box (InkMinX.. InkMaxY). Codes 1 first point of
// a stroke, 2 further point, 3 stroke end repeating the point before it.
// The box starts from the int16 extremes, so strokes at negative positions
// get their true box.
void BuildPenPoints();

// The heap copy of the points in InkWinRec[n]: a private heap of exactly
// 6 x PointCount bytes. False (nothing kept) when the heap or block cannot be
// had.
bool StorePenPoints(int n);
// The kernel's heap calls as the conversion makes them (a test can put
// failing ones here).
struct InkHeapCalls {
  std::function<HANDLE(DWORD options, DWORD initialSize, DWORD maxSize)> Create;
  std::function<DWORD(HANDLE heap, DWORD flags, DWORD bytes)> Alloc;
};
InkHeapCalls& HeapCalls();
void UseKernelHeaps();

// The conversions. ConvertNewStrokes takes the strokes since the last
// conversion (StrokeDone .. StrokeLenUp) and moves StrokeDone on when done;
// ConvertStrokesToInkWindow makes an ink window of RunStart .. RunEnd, draws
// it and hands it to the recognition dialog and the composing. A conversion
// that cannot be made (no ink-window number left, no memory) is refused with
// a message and changes nothing: the strokes stay where they are.
bool ConvertStrokesToInkWindow();

// ---------------------------------------------------------------------------
// Right button in the drawing window, composing
// ---------------------------------------------------------------------------
extern std::int32_t DragMoves;   // pointer moves of the last right-drag (< 3: a click)
extern std::uint8_t DragMoved;   // a move or resize drag changed the position
extern std::int32_t ScanIdx, StrokeEndIdx;
extern std::int16_t AtBufferEnd, RunFound;
extern std::uint8_t BandPenStyle;
extern std::int32_t BandColor;

void ConvertEnclosedStrokes();
// The first run of consecutive strokes in StrokeBuffer[0, StrokeLen) that each
// have a point inside BandL..BandR x BandT..BandB (client pixels, inclusive):
// RunFound, RunStart, RunEnd.
void FindStrokesInRect();
void FindStrokeEnd();
bool TestStrokeInRect();  // also sets FailFlag
// FailFlag (ground/state.h) is the program-wide failure flag.

// The font window of the character boxes of the ink windows in SelList, at
// the creation magnification of the options menu, then the correction dialog.
void ComposeInkWindows();
// The magnification: the last marked of "ctrl31".."ctrl35" (0.6 .. 1.4) of the
// options menu; 0.8 with the marks of the menu description.
float CreationMagnification();

// ---------------------------------------------------------------------------
// Drawing an ink window
// ---------------------------------------------------------------------------
extern float PtScaleX, PtScaleY;
extern std::array<POINT, 201> PolyPoints;
extern std::int16_t PolyCount;
extern HPEN DrawPen;

void LoadInkPoints();
void DrawInkWindow();
// The points of one stroke of PenPoints, scaled and inside the margins, as
// DrawInkWindow draws them: x * PtScaleX + MarginX rounded half to even.
POINT ScaledInkPoint(const PenPoint& p);
// Draws a polyline of any length on dc in pieces of at most 201 points that
// share their end points, giving the pixels of one polyline.
void PolylineInPieces(HDC dc, const std::vector<POINT>& pts);

// ---------------------------------------------------------------------------
// Mouse on symbol windows, moving
// ---------------------------------------------------------------------------
extern std::int16_t EdgeBits;      // 1 left, 2 right, 4 top, 8 bottom
extern std::uint8_t EdgeCursor;    // the forms layer's pointer number for EdgeBits
extern std::int16_t PrevCursorX, PrevCursorY, CursorX, CursorY;
extern std::int16_t ResizeLeft, ResizeTop;

// The border band of a window side: 1 below 10 pixels, 2 for 10..13, 3 above.
int BorderBand(int size);
// EdgeBits of a pointer at (x, y) over a window L, T, w x h (screen pixels).
int EdgeBitsAt(int x, int y, int left, int top, int w, int h);
// The pointer number shown for EdgeBits.
int CursorForEdges(int edges);

// The limits of a move inside a host whose client area is clientW x clientH.
struct MoveLimits {
  int left, top, right, bottom;  // strict bounds for a new position
  int repaintLine;               // a top below this reaches into the status bar
};
MoveLimits MoveLimitsFor(int w, int h, int clientW, int clientH, int statusBarH);
// One pointer step of a move: the new position from the old one and the
// pointer's displacement, each axis kept when its candidate is out of range.
POINT MoveStep(POINT pos, int dx, int dy, const MoveLimits& lim);

void StartBorderResize();
void DragMoveWindow();
// DragMoveWindow in its pieces: the set-up before the first poll (the window
// put inside its left and top limits, the move pointer shown) and one poll of
// the drag (the pointer read, the window moved by its displacement, the
// status bar's geometry, the repaint where the window reaches the status bar).
struct MoveDrag {
  HWND win = 0;
  int w = 0, h = 0;
  MoveLimits lim{};
  POINT pos{};
};
bool BeginMoveDrag(MoveDrag& d);
void MoveDragPoll(MoveDrag& d);

// ---------------------------------------------------------------------------
// Tooltip
// ---------------------------------------------------------------------------
extern std::string TipText;        // CP932
extern std::int16_t TipPicIdx;     // entry of Pictures (5: the tooltip box)
extern std::int16_t CopyX, CopyY;  // where the box goes (screen pixels)
void ShowTooltip();

// ---------------------------------------------------------------------------
// Hand-overs to subsystems that are built elsewhere. Each hook is empty until
// its owner fills it; the ink routines then do the least their callers rely
// on (said at each hook).
// ---------------------------------------------------------------------------
struct InkHandOvers {
  // The recognition dialog for CurInkWin. Empty: the ink window stays
  // unrecognised (BoxCount 0) and nothing is composed.
  std::function<void()> RunRecognitionDialog;
  // The correction dialog for CurWin. Empty: the main form and the drawing
  // window are shown again.
  std::function<void()> RunCorrectionDialog;
  // The right-drag band in HostForm (fills BandL..BandB, DragMoves, and for the
  // drawing window SelList/SelCount). Empty: a plain band follows the pointer
  // while the right button is held and selects the ink windows it meets.
  std::function<void()> TrackRightDragSelection;
  // Font-window editing entered from the mouse handling. Empty: nothing.
  std::function<void()> StartRightDragSelection;
  std::function<void()> ResizeCanvasByBand;
  std::function<void()> ResizeInkWindow;
  std::function<void()> ResizeFontWindowBorder;  // after StartBorderResize's set-up
  // Shell services. Empty: the ink subsystem's own plain forms.
  std::function<void()> RestackInkWindows;
  // A check mark of the options menu by item name. Empty: the marks of the
  // menu description ("ctrl1" and "ctrl32").
  std::function<bool(const char* item)> OptionChecked;
};
InkHandOvers& HandOvers();

// Sets every variable of this subsystem to its start value.
void ResetInkState();

}  // namespace velmora
