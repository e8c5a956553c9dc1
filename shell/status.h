// The grid-paper backgrounds of the main form and the drawing window, and the
// two status bars that describe the symbol window under the pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The main form's work area right of the panel: the paper picture Bmp(0) at
// (216, 0), W x (H - 20), with grey lines every 32 pixels.
void DrawMainBackground();
// Empties the stroke indices, then DrawDrawingBackground.
void ResetDrawingWindow();
// The drawing window, over its whole width.
void DrawDrawingBackground();

// Makes both status bars from StatusParts (the drawing window's bar has four
// parts) and measures StatusBarH on the drawing window's bar.
void CreateStatusBars();

// Fills the bar of HostForm for the symbol window HoverWin (CurWin or
// CurInkWin); leaves HoverOffsetX/Y and ShowW/H set and, for a font window,
// ElemHdr and ElemText holding its first element.
void ShowWindowStatus();
void ShowElementStatus();
// Parts 1 and 2 of the bar of HostForm from ShowW, ShowH, HoverOffsetX and
// HoverOffsetY.
void ShowWindowGeometry();
// Empties the bar of HostForm; the main form's bar then shows the kept note
// again, if there is one.
void ClearWindowStatus();
// A note of a whole line on the main form's bar: shown across the whole bar
// in one part (the bar's simple form), as a line too long for the last part
// would be cut; its parts show again with the next text a window puts there,
// or with "".
void ShowStatusLine(const std::string& note);
// A note of the file routines (a file refused or moved aside) for the main
// form's bar, kept there when the handling of a window empties the bar; ""
// for none. Setting it does not show it. It holds until a font or ink window
// is made after it was kept, or until ForgetStatusNote.
void KeepStatusNote(const std::string& note);
const std::string& KeptStatusNote();
// Forgets the kept note; the main form's bar, where it shows the note, shows
// its parts again.
void ForgetStatusNote();
// ForgetStatusNote once a window has been made since the note was kept; the
// main loop asks on every pass.
void ForgetStatusNoteAfterNewWindow();

// The texts, as the bars show them (CP932).
std::string GeometrySizeText(int w, int h);                          // " 120 x 45 ﾋﾟｸｾﾙ"
std::string GeometryPositionText(int left, int top, int right, int bottom);  // "(224 ，8)ー(343 ，52)"
std::string InkWindowName(int n);                                   // "Ｄｒａｗ＿００７"
// A fixed-width text field: the bytes before its first NUL, or all of them.
std::string FieldText(const char* field, std::size_t width);

}  // namespace velmora
