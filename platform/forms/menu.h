// Popup menus built from menu descriptions. Items are addressed by name;
// their checked and enabled states belong to the menu object and persist from
// one show to the next. Showing a popup returns the chosen item's name, or
// the one-character string Chr(27) when the menu is dismissed.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/forms/description.h"

namespace vforms {

class Form;

inline const std::string kMenuDismissed = "\x1b";

enum class MenuButton { Left, Right };

// An entry of a live menu: the description's fields, with checked and
// enabled changing while the program runs.
using MenuItem = MenuItemDescription;

class Menu {
 public:
  explicit Menu(const MenuDescription& d);
  // Loads the description by name (run-time error 75 when it is missing).
  static std::unique_ptr<Menu> Load(std::string_view name);

  const std::string& Name() const { return name_; }
  // The item of that name anywhere in the menu (letter case ignored), or null.
  MenuItem* Find(std::string_view item);
  const MenuItem* Find(std::string_view item) const;

  // State by item name. An unknown name is run-time error 5 (invalid
  // argument); checking works on submenus and separators too.
  void SetChecked(std::string_view item, bool on);
  bool Checked(std::string_view item) const;
  void SetEnabled(std::string_view item, bool on);  // false = grayed
  bool Enabled(std::string_view item) const;

  // Whether a command item can be chosen: enabled itself and every popup
  // above it enabled.
  bool Choosable(std::string_view item) const;

  // Shows the popup `popup` (a top-level popup of the description, or any
  // submenu) with its top-left corner at the screen point (x, y), owned by
  // `owner` (may be null), tracking the left or the right button. Returns the
  // chosen command's name or kMenuDismissed. Under test the answer comes from
  // the scripted answers (AnswerMenu); the show is recorded in the UI log
  // with its position and the states of the items.
  std::string Show(std::string_view popup, Form* owner, int x, int y, MenuButton button = MenuButton::Right);

  // The "checked/grayed" states of every entry below a popup, as one text
  // ("sel10:+ sel11:- ..."; '+' enabled, '-' grayed, '*' checked).
  std::string StateSnapshot(std::string_view popup) const;

  // The interactive tracker the windowed layer installs; it returns the
  // chosen item name or kMenuDismissed.
  using Tracker = std::function<std::string(Menu& menu, MenuItem& popup, Form* owner, int x, int y, MenuButton b)>;
  static void SetInteractiveTracker(Tracker t);

 private:
  std::string name_;
  std::vector<MenuItem> popups_;
  MenuItem& Need(std::string_view item);
  const MenuItem& Need(std::string_view item) const;
};

}  // namespace vforms
