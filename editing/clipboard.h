// The clipboard commands of the font-window menu: copy CurWin (its text for a
// window of one character element, else a picture of the whole window,
// margins included) and paste what the probe before the show found (text as
// a new text font window, a bitmap as a new image font window).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::editing {

// "sel22" on CurWin.
void CopyFontWindowToClipboard();

// "sel23": acts on ClipFormat of the probe before the show. Text that is
// empty or only blanks is refused with the beep and makes nothing.
void PasteAsFontWindow();

// Pasted text is cut to this many bytes, never in the middle of a
// double-byte character.
constexpr std::size_t kPasteMaxBytes = 28;
std::string CutPastedText(std::string_view text);

}  // namespace velmora::editing
