// The program's services as the ink routines call them: the status texts of a
// symbol window, the poll of the mouse handling and the recent lists.
#pragma once

namespace velmora {

void InkShowWindowStatus();
void InkShowWindowGeometry();
void InkClearWindowStatus();
void InkPollMouseAction();
void InkPushRecentFontWindow();
void InkPushRecentInkWindow();
void InkRestackInkWindows();
// A check mark of the options menu; without the menu, the marks of its
// description ("ctrl1" and "ctrl32").
bool InkOptionChecked(const char* item);

}  // namespace velmora
