// The objects start-up makes that the subsystems use afterwards: the two menus
// of the menu descriptions and the start-up pictures.
//
// Start-up (shell/startup.cpp) loads them; until then the menus are null and
// the pictures empty. Their bitmap handles are in ResBmp (ground/state.h).
#pragma once
#include <array>
#include <memory>

namespace vforms {
class Menu;
class Picture;
}  // namespace vforms

namespace velmora {

extern std::unique_ptr<vforms::Menu> OptionsMenu;  // MENU1
extern std::unique_ptr<vforms::Menu> FontWinMenu;  // MENU2

// The pictures behind ResBmp(0..6), by the same numbers (16 slots).
std::array<vforms::Picture, 16>& ResPictures();
// One of them; raises std::out_of_range outside 0..15.
vforms::Picture& ResPicture(int i);

}  // namespace velmora
