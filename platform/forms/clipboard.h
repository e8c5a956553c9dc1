// The clipboard, shaped like Windows': open it (with an owner window or
// none), empty it, put data in, read data, enumerate the formats, close it.
//
// Formats: CF_TEXT (1) and CF_OEMTEXT (7) hold CP932 text; CF_BITMAP (2) holds
// a bitmap handle of the graphics layer, which belongs to the clipboard once
// set (the clipboard releases it when emptied). EnumClipboardFormats yields
// the formats in the order they were set, then the formats Windows
// synthesizes from them: CF_LOCALE, CF_UNICODETEXT and the other ANSI/OEM text
// format after text; CF_DIB and CF_DIBV5 after a bitmap.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vforms {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_LOCALE = 16;
constexpr UINT CF_DIBV5 = 17;

// FALSE when another window holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Empties the clipboard and makes the window that opened it the owner;
// FALSE when the clipboard is not open.
BOOL EmptyClipboard();
// Puts a bitmap handle (CF_BITMAP) on the open clipboard; the handle then
// belongs to the clipboard. Returns the handle, or 0 when the clipboard is not
// open or the format is not a handle format.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle of CF_BITMAP, or 0 (not open, not present).
HANDLE GetClipboardData(UINT format);
// Text formats: set CF_TEXT or CF_OEMTEXT text (CP932), or read it back (also
// synthesized from the other text format). Reading gives "" when absent.
BOOL SetClipboardText(UINT format, const std::string& text);
bool GetClipboardText(UINT format, std::string& text);
UINT EnumClipboardFormats(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// The layer's own shortcuts the program uses for text: put text as CF_TEXT
// (open with no owner, empty, set, close; nothing when it cannot be opened),
// and read CF_TEXT, falling back to CF_OEMTEXT ("" when neither is there).
void PutClipboardText(const std::string& text);
std::string ClipboardText();

// Tests: another program holds the clipboard open (OpenClipboard fails).
void SetClipboardBusy(bool busy);
// Empties everything without an owner and forgets the open state (tests).
void ResetClipboard();

// Hooks. `release` is called for a bitmap the clipboard drops (the graphics
// layer deletes it). `publish` receives the CF_TEXT text (CP932) whenever it
// changes on close; `fetch` returns the system clipboard's text when it
// changed outside the program (nullopt-like: false when unchanged) and is
// asked on every open. The SDL back end keeps CF_TEXT in step through them.
void SetClipboardBitmapRelease(std::function<void(HANDLE)> release);
void SetSystemClipboardSync(std::function<void(const std::string&)> publish,
                            std::function<bool(std::string&)> fetch);

}  // namespace vforms
