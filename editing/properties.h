// Property commands of a font window: bold, the line width of its square
// roots and bars, its text and background colours and the face name of its
// characters. Each works on CurWin, writes only the current element list,
// the current state (slot 1) and, for bold, the record's bold flag, then
// redraws the window at its present magnification in its own colours.
// A change after which the window could not be saved and opened again as it
// is (its symbol file would leave what the reader admits: a box past
// -16000 .. 16000, more drawing than an open may ask for) is not made: the
// window stays as it was, picture and all, and a beep and a message box
// ("禁止") say why.
//
// The popup menu sets a command's inputs and calls it:
//
//   LineWidthKind = 9; LineWidthValue = 2; MenuChoice = "sel422"; SetLineWidth();
//   NewFaceName = "Times New Roman"; FontCharSet = 0; FontItalic = -1; ChangeFontName();
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ground/font_records.h"
#include "platform/core/wintypes.h"

namespace velmora::editing {

// ---- Inputs set by the menu
extern std::int16_t LineWidthKind;   // 8 square root, 9 horizontal bar, 10 vertical bar
extern std::uint8_t LineWidthValue;  // 1, 2, 3, or 101 (automatic)
extern std::string NewFaceName;      // face name for ChangeFontName
// Result of the font dialog: -1 a font was chosen, 0 cancelled.
extern std::int32_t ApiRet;

// The font the font dialog opens with and writes its choice into; shared by
// every window for the whole run. Size is the LOGFONT height the dialog gave
// (negative: the em height in pixels), so the dialog reopens at that size.
struct FontDialogRecord {
  float Size = 0.0f;
  std::int16_t Bold = 0;  // 0 or -1
  std::int16_t Italic = 0;
  std::int16_t Underline = 0;
  std::int16_t StrikeOut = 0;
  char Face[32] = {};     // zero-terminated
};
extern FontDialogRecord FontDialogRec;

// ---- Commands (on CurWin)
void ToggleBold();
void SetLineWidth();
void ChooseTextColor();
void ChooseBackColor();
void RefuseEqualColors();
void ChooseWindowFont();
void ChangeFontName();
// Redraws CurWin at the factors of its current content size over its initial
// one; refused as the commands are (the window left as it was when called).
void RedrawAfterPropertyChange();

// ---- Walking an element list
// Calls visit(element bytes, header) for each of the record's ElementCount
// elements of list `state` of window n, stepping by the record lengths. The
// walk stops at an element that does not lie whole inside the list (a
// damaged list is never read past its end). A visit that changes the header
// writes it back itself (WriteHeaderBytes).
void ForEachElement(int n, int state, const std::function<void(std::uint8_t* elem, const ElementHeader& hdr)>& visit);

// The text of a character element's 30-byte text field, up to its first zero
// byte and never past the field.
std::string ElementText(const std::uint8_t* elem);

// Sets every input and kept value of these commands to its start value.
void ResetPropertyState();

}  // namespace velmora::editing
