// Storage of the objects start-up makes (startup_objects.h).
#include "ground/startup_objects.h"

#include "platform/forms/menu.h"
#include "platform/forms/picture.h"

namespace velmora {

std::unique_ptr<vforms::Menu> OptionsMenu;
std::unique_ptr<vforms::Menu> FontWinMenu;

std::array<vforms::Picture, 16>& ResPictures() {
  static std::array<vforms::Picture, 16> p;
  return p;
}

vforms::Picture& ResPicture(int i) { return ResPictures().at(static_cast<std::size_t>(i)); }

}  // namespace velmora
