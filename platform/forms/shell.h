// Common controls (status bars), window messages, files dropped on forms and
// the system menu's close command, shaped like the Windows calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vforms {

using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using HDROP = HANDLE;

// Common controls.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize = 8;
  DWORD dwICC = 0;
};
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);

// Status windows: a child status bar along the bottom of `parent` (a form of
// this layer), with one part holding `text`. 0 when the parent is not a form.
HWND CreateStatusWindow(LONG style, const std::string& text, HWND parent, UINT id);

// Messages the layer's controls answer.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_USER = 0x0400;
constexpr UINT SB_SETTEXTA = WM_USER + 1;  // 1025: wParam part (low byte), lParam text
constexpr UINT SB_GETTEXTA = WM_USER + 2;
constexpr UINT SB_SETPARTS = WM_USER + 4;  // 1028: wParam count, lParam right edges
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_SIMPLE = WM_USER + 9;     // 1033: wParam TRUE one part across the bar, FALSE the parts
constexpr UINT SB_ISSIMPLE = WM_USER + 14;  // 1038: TRUE while the bar is simple
constexpr WPARAM SB_SIMPLEID = 0xFF;        // SB_SETTEXTA's part: the simple bar's text

// Numeric messages (WM_SIZE, WM_CLOSE ...). 0 for a window or message the
// layer does not handle.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SB_SETTEXTA / WM_SETTEXT with a CP932 text.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, const std::string& text);
// SB_SETPARTS with wParam edges from `edges` (at most 256 parts).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, const std::int32_t* edges);
// The text of a status bar part (for checks).
std::string StatusBarText(HWND hwnd, int part);
int StatusBarParts(HWND hwnd);

// Files dropped on a form that accepts them (WS_EX_ACCEPTFILES or
// DragAcceptFiles): its DROPFILES procedure gets a drop handle.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. With a buffer: copies the path
// (CP932, NUL-terminated, cut to the buffer) and returns its length; with no
// buffer returns the length it needs. 0 for a bad handle or index.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
std::string DragQueryFile(HDROP drop, UINT index);
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);
// Makes a drop handle (the pump, and tests that drop files directly).
HDROP MakeDrop(const std::vector<std::string>& cp932Paths, POINT clientPt);

// The system menu and its close command.
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// For SC_CLOSE: a disabled or grayed close keeps the close box from closing
// the window. Returns the previous state, or -1 (0xFFFFFFFF) without the item.
DWORD EnableMenuItem(HMENU menu, UINT id, UINT flags);
bool CloseBoxDisabled(HWND hwnd);

}  // namespace vforms
