// The popup menu of a font window (MENU2, popup "sel"): the item states set
// before every show, the show at the pointer, and the dispatch of the chosen
// item to save, save as, restore, copy, paste, delete, the property commands
// and the correction dialog.
//
// A short right click on a font window ends in ShowFontWindowMenu on CurWin
// (through the shell's ShowFontWindowMenu, whose RunFontWindowMenu hook this
// library fills).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/font_records.h"

namespace velmora::editing {

// The whole menu on CurWin. Shows nothing when the pointer is over the bare
// main form, or when CurWin names no existing font window (a deleted slot,
// or no window made yet).
void ShowFontWindowMenu();

// The clipboard probe before a show: ClipFormat 1 (CF_TEXT) or 2 (CF_BITMAP),
// whichever the clipboard enumerates first, else 0; PasteReady -1 when one
// of the two was found, else 0.
void ProbeClipboardFormat();

// The states of the line-width entries from CurWin's current list: the
// submenus of the kinds present enabled, one check per root or bar at its
// thickness ("任　意" for anything but 1, 2 and 3), everything else grayed
// and unchecked.
void UpdateLineWidthMenu();
void UncheckLineWidthItems(std::string_view k);
void CheckLineWidthItem(std::string_view submenu, std::string_view k, const ElementHeader& hdr);

// Runs the command named MenuChoice on CurWin (the first matching name);
// an unknown name or the ESC string does nothing.
void DispatchMenuChoice();

// The commands carried out by the menu itself.
void RestoreInitialState();  // "sel21"
void DeleteFontWindow();     // "sel24"

// Takes font window n off the main form: the caption count one lower, its
// element heaps freed (and their handles cleared in the record), its form
// closed and FormHwnd(n) = 0. Nothing when the window does not exist.
void DiscardFontWindow(int n);
// The same without the count and the title: a window taken back by a
// command that could not finish (its maker puts them back).
void DropWindow(int n);

// Tells the user, in a box owned by CurWin's window, that `what` is not in
// this build, when `built` is false. (The status text that the shell's
// defaults leave is emptied as soon as the window's mouse handling ends.)
void TellNotBuilt(bool built, const std::string& what);

// Fills the shell's hooks: the menu (RunFontWindowMenu) and the fraction
// (BuildFraction). The library's registration object calls it.
void InstallMenuAndFraction();

}  // namespace velmora::editing
