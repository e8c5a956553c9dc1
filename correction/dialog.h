// The element correction dialog: the font window CurWin is taken off the main
// form and shown as a copy inside the dialog window 8; the user selects an
// element by a click on the copy, drags it to a new place or types its font
// size, width, height or line thickness; every change is rendered at once.
// 終了 keeps the changes, キャンセル restores the window as it was.
//
//   CurWin = n; RunCorrectionDialog();   // EventCode 10 (finish) or 16 (cancel)
//
// Like the rest of the program the routines share their state; the variables
// below are the dialog's own. The capture (Bmp[18], CapW, CapH) is in
// correction/capture.h, the window table and the event code in ground/state.h,
// the rendering variables in fontwin/render_state.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ground/font_records.h"
#include "platform/core/wintypes.h"

namespace velmora::correction {

// ---------------------------------------------------------------------------
// Driver

// Runs the dialog for CurWin, from opening to closing. A window that cannot
// be corrected (no font window, or element lists that do not hold its
// elements) is left as it is, with a status text; the main form and the
// drawing window are shown again. Never runs inside itself.
void RunCorrectionDialog();
// The steps of a run: the window copy made in window 8 (false, with nothing
// changed, when CurWin cannot be corrected), the dialog set up with its saved
// copies, the polling loop until finish (EventCode 10) or cancel (16), and
// the end, which writes back or keeps and puts the window back.
bool PrepareCorrectionDialog();
void OpenCorrectionDialog();
void RunCorrectionLoop();
void EndCorrectionDialog();
void CloseCorrectionDialog();
// One poll of the dialog's input: clears EventCode, pumps messages and runs a
// pending event procedure; 12 while the left button is down over the copy,
// 11 over window 8 itself; 13, 14 or 15 for Enter in EDIT3, EDIT4 or EDIT5.
void PollCorrectionInput();
// Puts RunCorrectionDialog into the ink subsystem's hand-over (the program
// does it at start; tests that reset the hand-overs call it again).
void InstallCorrectionHandOver();

// Saved at the opening, used on cancel.
extern std::vector<std::uint8_t> SavedOrigList, SavedCurList;
extern WindowState SavedOrigState, SavedCurState;
extern std::int32_t SavedCapW, SavedCapH;

extern float FirstSelect;            // 1 until the first selection step has run
extern std::int16_t PanelW, PanelH;  // size of the panel picture
extern std::int16_t ParentForm;      // parent of the window copy: 8, or 0 at closing
extern bool DialogOpen;              // a run is in progress

// ---------------------------------------------------------------------------
// Capture and layout

// A fresh FORM10 window for CurWin, hidden, a child of window ParentForm at
// (0, 0), CapW x CapH, with Bmp[18] drawn into it.
void LoadWindowCopy();
// Sizes and draws window 8 around the copy, places the fields, labels and
// buttons for the selected element, centres the dialog and gives the focus
// to the field FocusEditHwnd names. Clears EventCode.
void LayoutCorrectionDialog();
// The blue dash-dot frame 15 pixels outside the copy.
void FrameWindowCopy();
// Repaints the capture into the copy and frames the selected element in red.
void DrawElementSelection();

extern std::int16_t PanelX, PanelY;  // the panel's corner in window 8
extern std::int16_t CopyX, CopyY;    // the copy's corner in window 8

// ---------------------------------------------------------------------------
// Selection, drag and rendering

void SelectElementAtCursor();
void LoadSelectedElement();
void FillEditFields();
void DragSelectedElement();
void ShowElementPreview();
void RerenderCorrectedWindow();
void CopyCurrentToOriginalList();
void NormalizeElementPositions();

extern std::string SelChr;        // text of the selected element (CP932)
extern std::int16_t EditMode;     // 1 font size, 2 width and height
// The selected element's byte offset in the initial and in the current list.
extern std::int32_t SelPtr0, SelPtr1;
// Whether SelPtr0 and SelPtr1 name an element of this run's window: false
// until the first hit of a run, so that nothing is written without one.
extern bool SelectionValid;
extern std::int16_t RootZoneX, RootZoneY;
extern std::int32_t DragL, DragT, DragR, DragB;
extern std::int16_t DragMoved;
extern HWND FocusEditHwnd;
extern std::int16_t EditW, EditH;
extern std::int16_t MinW, MaxW, MinH, MaxH, MinThick, MaxThick;
extern std::string MinWText, MaxWText, MinHText, MaxHText, MinThickText, MaxThickText;
// The element list NormalizeElementPositions works on (one of CurWin's two).
extern std::uint8_t* NormListPtr;
// Renderings made by RerenderCorrectedWindow since the program started.
extern std::int32_t RenderCount;

// ---------------------------------------------------------------------------
// Value check and apply

// Enter in EDIT3, EDIT4 or EDIT5: the test, then either the beep and the
// "値の誤り" message, or the values applied and the window rendered again.
void CheckAndApplyValues();
void CheckEditedValue();
void ApplyEditedValues();

extern std::string RangeMsg;
extern std::int16_t TestFailed;  // 1 a value is out of range, 0 all tested in range

// Sets every variable of the dialog to its start value.
void ResetCorrectionState();

}  // namespace velmora::correction
