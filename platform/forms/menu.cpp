/*
 * Holds a menu as a tree of named items with checked and enabled flags, and runs one of its popups
 * to a single answer: an item name or kMenuDismissed. Flag access and Show find their items by
 * name in that tree, ignoring ASCII letter case. Show prefers a scripted answer, then asks the
 * tracker if a user can answer, and logs the outcome either way. The tracker is shared by all
 * menus and has to be installed before a Show that needs it.
 */
#include "platform/forms/menu.h"

#include "platform/forms/answers.h"
#include "platform/forms/internal.h"

namespace vforms {

namespace {

// Searches depth first, so of two items with the same name the earlier one in tree order wins. The
// pointer leads into the vectors themselves and dies if they are reallocated.
MenuItem* FindIn(std::vector<MenuItem>& items, std::string_view name) {
  for (auto& it : items) {
    if (detail::EqualNoCase(it.name, name)) return &it;
    if (auto* r = FindIn(it.children, name)) return r;
  }
  return nullptr;
}

// Path of popups from the top down to the item (the item last).
bool PathTo(const std::vector<MenuItem>& items, std::string_view name, std::vector<const MenuItem*>& path) {
  for (const auto& it : items) {
    path.push_back(&it);
    if (detail::EqualNoCase(it.name, name)) return true;
    if (PathTo(it.children, name, path)) return true;
    // Undoes the push of a branch without a match, so a failed search leaves `path` as it came.
    path.pop_back();
  }
  return false;
}

// Flat list, each parent before its children: New enabled, then Grid disabled but checked, gives
// "New:+ Grid:-*".
void Snapshot(const MenuItem& m, std::string& out) {
  for (const auto& c : m.children) {
    if (!out.empty()) out += ' ';
    out += c.name;
    out += ':';
    out += c.enabled ? '+' : '-';
    if (c.checked) out += '*';
    Snapshot(c, out);
  }
}

Menu::Tracker& TrackerRef() {
  static Menu::Tracker t;
  return t;
}

}  // namespace

Menu::Menu(const MenuDescription& d) : name_(d.name), popups_(d.popups) {}

std::unique_ptr<Menu> Menu::Load(std::string_view name) {
  return std::make_unique<Menu>(LoadMenuDescription(name));
}

MenuItem* Menu::Find(std::string_view item) { return FindIn(popups_, item); }
const MenuItem* Menu::Find(std::string_view item) const {
  return FindIn(const_cast<std::vector<MenuItem>&>(popups_), item);
}

MenuItem& Menu::Need(std::string_view item) {
  MenuItem* m = Find(item);
  if (!m) detail::RaiseError(5);
  return *m;
}
const MenuItem& Menu::Need(std::string_view item) const {
  const MenuItem* m = Find(item);
  if (!m) detail::RaiseError(5);
  return *m;
}

void Menu::SetChecked(std::string_view item, bool on) { Need(item).checked = on; }
bool Menu::Checked(std::string_view item) const { return Need(item).checked; }
void Menu::SetEnabled(std::string_view item, bool on) { Need(item).enabled = on; }
bool Menu::Enabled(std::string_view item) const { return Need(item).enabled; }

// An unknown name gives false here, not error 5. With the path File, Recent, Open, a disabled
// Recent blocks Open.
bool Menu::Choosable(std::string_view item) const {
  std::vector<const MenuItem*> path;
  if (!PathTo(popups_, item, path)) return false;
  if (path.back()->kind != MenuItemKind::Command) return false;
  // The shown top-level popup itself is never grayed in effect; every entry
  // below it must be enabled.
  for (size_t i = 1; i < path.size(); ++i)
    if (!path[i]->enabled) return false;
  return true;
}

std::string Menu::StateSnapshot(std::string_view popup) const {
  std::string out;
  Snapshot(Need(popup), out);
  return out;
}

std::string Menu::Show(std::string_view popup, Form* owner, int x, int y, MenuButton button) {
  MenuItem& root = Need(popup);
  // Raised before an answer is taken, so a bad call uses up no scripted answer.
  if (root.kind != MenuItemKind::Popup) detail::RaiseError(5);
  UiRecord rec;
  rec.kind = "menu";
  rec.fields["menu"] = name_;
  rec.fields["popup"] = root.name;
  rec.fields["x"] = std::to_string(x);
  rec.fields["y"] = std::to_string(y);
  rec.fields["button"] = button == MenuButton::Left ? "left" : "right";
  rec.fields["states"] = StateSnapshot(popup);
  std::string choice = kMenuDismissed;
  if (auto a = TakeAnswer(AnswerKind::Menu)) {
    rec.fields["scripted"] = "1";
    if (!a->cancel) {
      // A scripted pick of an entry the user could not pick (grayed, a
      // separator or outside this popup) dismisses the menu, as a click on it
      // would.
      std::vector<const MenuItem*> path;
      bool inside = PathTo(root.children, a->text, path);
      // Returns the menu's own spelling of the name, whatever letter case the script used.
      if (inside && Choosable(a->text)) choice = path.back()->name;
      else rec.fields["refused"] = a->text;
    }
  } else if (!Unattended() && TrackerRef()) {
    choice = TrackerRef()(*this, root, owner, x, y, button);
  }
  rec.fields["answer"] = choice;
  LogUi(std::move(rec));
  return choice;
}

void Menu::SetInteractiveTracker(Tracker t) { TrackerRef() = std::move(t); }

}  // namespace vforms
