// The recognition dialog in window 8: it splits the ink of a new ink window
// into characters, one turn per character, has every candidate group of a
// turn recognised by Norvel, scores and proposes one, waits for the user's
// confirmation (separator drag, retyped character, lowercase option, symbol
// list), and stores one CharBox per accepted character with the ink window.
// Also the report of a failed library open.
//
// Like the rest of the program the routines share their state; the variables
// below are the dialog's own. Window table, event code, selection and metrics
// are in ground/state.h.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/wintypes.h"
#include "recogdialog/logic.h"
#include "recogdialog/records.h"

namespace velmora::recog {

// ---- The ink the dialog works on
struct InkInput {
  const PenPoint* points = nullptr;  // point records, relative to the ink box
  std::int32_t count = 0;
  std::int32_t width = 1, height = 1;  // current extents of the ink window
};
// Where the dialog takes the current ink window from. The default reads the
// ink subsystem's PenPoints, PointCount and the record of CurInkWin.
std::function<InkInput()>& InkSource();
InkInput DefaultInkInput();
// The points the turns of the running dialog work on.
void SetDialogInk(const PenPoint* points, std::int32_t count);

// The recognition call: Norvel_Pattern_Recognition(n, points, results). The
// default binds the function by name in "norvel" at each call (a missing
// library or function is run-time error 5).
using RecognitionFn = std::function<std::int32_t(std::int32_t n, const PenPoint* points, void* results)>;
RecognitionFn& RecognitionCall();

// ---- Shared state of the dialog
extern std::array<StrokeGroup, kStrokeGroupCount> StrokeGroups;
extern std::array<std::uint8_t, kResultBufferBytes> RecogResults;
extern std::int32_t GroupStart;
extern std::int16_t GroupCount, J, ChosenJ, BoxCount;
extern std::int32_t RecogStatus;
extern GroupMeasure Measure;                          // the group last measured
extern std::array<CharBox, kCharBoxCount> CharBoxes;
extern std::string RecText;
extern std::string ResultChar, SelChr;
extern std::int16_t LowercaseMode;                    // 1 italic, 2 ordinary
extern std::int16_t LinkLeft, LinkRight, LinkTop, LinkBottom;
extern std::int16_t PatDistance, PatCode;
extern HWND EnterEditHwnd;
extern std::int16_t LibOpenCode;
extern std::string MsgText;
// The two box copies of the last dialog: heap handles and block addresses.
extern std::array<HANDLE, 2> BoxHeaps;
extern std::array<DWORD, 2> BoxBlocks;
// The has-root flag stored with the ink window by the last dialog.
extern std::uint8_t InkHasRoot;

// ---- The dialog
void RunRecognitionDialog();
void RecognizeNextCharacter();
// The group strokes 0..J of the turn measured into Measure.
void MeasureStrokeGroup();
// Scoring of group J after its library call (answered: the call returned at
// least 1; otherwise the group has no answer).
void ScoreGroup(bool answered);
void ChooseProposedGroup();
void ShowChosenGroup();
void ShowResultCharacter();
void MatchGroupBitPattern();
// Prints a line of the diagnostics list (window 2) at the text row, control
// bytes as blanks; with `lineBreak` the print position goes to the next row.
void PrintDiagnostics(int row, const std::string& text, bool lineBreak = false);

// ---- Input
void PollDialogInput();
void WaitForConfirmation();  // the input loop of a turn
// Drops the finish presses still queued: made while an earlier turn was shown
// (the one they finished, or while the poll was held up in one of its waits),
// they act on no turn after it, nor on the dialog that follows the last one.
void DropStaleFinishPresses();
void DragGroupSeparator();
void HoverSymbolListLink();
void SwapLinkColor(HDC dc, COLORREF from, COLORREF to);
void ClickSymbolListLink(HDC dc);

// ---- Library-open failure: shows the box for LibOpenCode and ends the program.
[[noreturn]] void ReportLibraryOpenError();

// Dialog texts of its own refusals.
std::string TooManyCharactersText();

// Puts the dialog into the shell's and the ink subsystem's hand-overs (the
// library-open report; the recognition of a new ink window). The library does
// it when the program starts.
void InstallRecognitionHandOvers();

// Sets every variable of the dialog to its start value.
void ResetRecognitionState();

}  // namespace velmora::recog
