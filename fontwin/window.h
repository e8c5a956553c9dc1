// Font windows as windows: loading the window object, finishing a new
// window's record (content description, colours, generated name), laying it
// out on the main form, showing a new picture in it, and the windows made
// from typed text and from the rendered work picture.
//
// Making a window is always two halves: the creator fills WinRec[NextWinIdx]
// and the content picture Bmp[21], sets BoxW, BoxH, BandW, BandH, InkColor,
// BackColor, WinPosX, WinPosY and calls FinishFontWindow, then
// LayOutFontWindow (or WriteWholeWindowHeader for one-element windows), which
// takes the window number: NextWinIdx grows by one only there.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fontwin/render_state.h"

namespace velmora {

// Font windows take numbers 15 to 1399 (and the fraction builder its scratch
// numbers 1490 to 1492). When NextWinIdx has no number left the user is told
// ("禁止") and false is returned; nothing is made.
bool FontWindowNumberFree();

// Ink windows take numbers 0 to 1500. When none is left the user is told
// ("禁止") and false is returned.
bool InkWindowNumberFree();

// Takes the next ink-window number as CurInkWin and loads a FORM10 window for
// it: dark grey (0x404040) with white ink, a child of the drawing window,
// shown, counted in the drawing window's caption and pushed to the front of
// the ink recent list. The caller moves, sizes and draws it. Returns false
// (nothing made) when no number is left.
bool LoadInkWindowForm();

// Loads a FORM10 window as Forms[CurWin], a child of the main form at
// (WinPosX, WinPosY), shown, counted in the main caption and pushed to the
// front of the recent list; auto-redraw on when AutoRedrawPending.
void LoadFontWindowForm();

// Record steps of a new window.
void SetContentTypeText();   // TypeCode and ContentText from TypeBits
void MakeWindowFileName();   // FileName (and FilePath) from TypeCode, the date and FileNameSeq
void FinishFontWindow();

// What the making of a window that is not finished (it ran out of memory
// part way, or gave up) puts back as it found it: the next window's number,
// record and form, the current window, the window count in the main form's
// title, the recent list, the number of generated names and the auto-redraw
// of the next window.
struct BeforeNewWindow {
  std::int16_t next = 0, current = 0, windows = 0, recentCount = 0, nameSeq = 0, autoRedraw = 0;
  FontWindowRecord rec{};  // the next window's record (its origin set by the maker's caller)
  std::array<std::int16_t, kListSize> recent{};
  vforms::Form* form = nullptr;
  HWND hwnd = 0;
};
BeforeNewWindow TakeBeforeNewWindow();
// Takes away whatever the making had made of the window, at whichever step
// it stopped: the record and its element storage (left empty), a form it
// loaded and counted (gone from the screen and the main form's title), the
// number when it had been taken, the content picture Bmp[21] and the
// drawing (ReleaseDrawing). Allocates nothing.
void LeaveAsFound(const BeforeNewWindow& b);
// Runs `make`, which makes a new font window: one that runs out of memory
// part way leaves nothing of the window (LeaveAsFound), and the
// std::bad_alloc goes on to the guard that tells the user.
void MakingWindow(const std::function<void()>& make);

// Layout and the state slots. Given `box`, the window's picture shows those
// rows in its box, written as the picture takes the window's size.
struct BoxRows {
  const std::uint8_t* bytes = nullptr;  // blue, green, red; top row first
  std::size_t stride = 0;
};
void WriteWholeWindowHeader(const BoxRows* box = nullptr);
void LayOutFontWindow(const BoxRows* box = nullptr);
void StoreCurrentBox();
void CopyStateToCurrent();
void RestoreOriginalState();
void StoreWindowGeometry();

// Puts Bmp[20] (ListW x ListH) into window CurWin inside its current margins,
// and switches auto-redraw by the window's area. Each call counts in
// FontWindowShows, so that a command that fails part way knows whether it
// had begun to change what a window shows.
void ShowFontWindowBitmap();
extern std::uint32_t FontWindowShows;
// The picture window n shows, as it was before the first ShowFontWindowBitmap
// on it since KeepShownPicture(n) (or at once, with `now`): a command that
// fails after its showing began puts it back with PutBackShownPicture, which
// returns false when nothing was kept (or there was not the memory to show
// it). KeepShownPicture(0) ends the keeping and lets the copy go.
void KeepShownPicture(int n, bool now = false);
bool PutBackShownPicture();
void UpdateAutoRedraw();
void ApplyAutoRedraw();

// A window of one element from NewText at (224, 8). CreateTextFontWindow
// takes a bar length of 16; CreateTextFontWindowSized keeps the BoxW its
// caller set. Return false when nothing could be made: no window number, no
// heap, or a text that draws no ink (the user then hears the beep).
bool CreateTextFontWindow();
bool CreateTextFontWindowSized();
void CopyGlyphToBitmap();
void MakeLineElement();  // on ElemHdr, ElemText and WinRec[CurWin] from SymbolText

// The text entry's Enter: a text window from EDIT9 of the panel, or the beep
// for an empty or blank entry.
void SubmitTextInput();

// A window for the record WinRec[NextWinIdx] whose lists have just been
// rendered into Bmp[20] (ListW x ListH).
bool CreateWindowFromWorkBitmap();

}  // namespace velmora
