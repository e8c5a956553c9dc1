// Form and menu descriptions: the text files under resources/forms/*.frm and
// resources/menus/*.mnu from which the forms layer builds its windows and
// popup menus, loaded by name.
//
// Both formats are line based, UTF-8 on disk (texts become code page 932 bytes
// when loaded). A '#' starts a comment outside a quoted text; a quoted text is
// written "like this", with "" for a quote inside it. Words are separated by
// blanks.
//
// Form description:
//
//   form MAINFORM
//     caption "Velmora"
//     border sizable            # sizable | fixed | none | tool
//     controlbox true           # system menu and close box (fixed, tool)
//     minbutton true            # minimize box
//     maxbutton true            # maximize box
//     style WS_POPUP ...        # explicit window styles (replace the border's)
//     exstyle WS_EX_ACCEPTFILES
//     position 163 164          # screen pixels (or parent client pixels)
//     size 869 619              # outer size in pixels
//     backcolor &HF0F0F0        # COLORREF, &H.. hex or decimal
//     forecolor &H000000
//     fillcolor &HFFFFFF
//     font "MS UI Gothic" 16    # face and size in points
//     autoredraw true
//     mousepointer 0
//     control EDIT7 edit        # button | edit | radio | check | group |
//       position 84 54          # label | picture | statusbar
//       size 110 20
//       caption "..."
//       style ES_AUTOHSCROLL ES_NOHIDESEL
//       exstyle WS_EX_CLIENTEDGE
//       maxlength 32767
//       visible true
//       enabled true
//       value true              # a radio button's or check box's state
//       tabindex 0
//       tabstop true
//       font "ＭＳ Ｐゴシック" 14
//       forecolor &H000000
//       backcolor &HFFFFFF
//     end
//   end
//
// Menu description (the first level below `menu` are the popups that can be
// shown; items are addressed by their names):
//
//   menu MENU2
//     popup sel ""
//       popup sel1 "ファイル"
//         item sel10 "上書き保存(&S)" id 256
//         separator sel0
//       end
//       item sel411 "　１" id 263 checked
//       item sel24 "..." grayed
//     end
//   end
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"

namespace vforms {

// Window style bits the descriptions name (values as Windows defines them).
namespace ws {
constexpr DWORD kOverlapped = 0x00000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kDisabled = 0x08000000;
constexpr DWORD kClipSiblings = 0x04000000;
constexpr DWORD kClipChildren = 0x02000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kDlgFrame = 0x00400000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kHScroll = 0x00100000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kThickFrame = 0x00040000;
constexpr DWORD kGroup = 0x00020000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kMinimizeBox = 0x00020000;
constexpr DWORD kMaximizeBox = 0x00010000;
constexpr DWORD kOverlappedWindow = 0x00CF0000;

constexpr DWORD kExTopmost = 0x00000008;
constexpr DWORD kExAcceptFiles = 0x00000010;
constexpr DWORD kExToolWindow = 0x00000080;
constexpr DWORD kExWindowEdge = 0x00000100;
constexpr DWORD kExClientEdge = 0x00000200;

// Edit control styles.
constexpr DWORD kEsLeft = 0x0000;
constexpr DWORD kEsCenter = 0x0001;
constexpr DWORD kEsRight = 0x0002;
constexpr DWORD kEsMultiline = 0x0004;
constexpr DWORD kEsPassword = 0x0020;
constexpr DWORD kEsAutoHScroll = 0x0080;
constexpr DWORD kEsNoHideSel = 0x0100;
constexpr DWORD kEsReadOnly = 0x0800;
constexpr DWORD kEsNumber = 0x2000;

// Status bar style (common controls).
constexpr DWORD kSbarsSizeGrip = 0x0100;
}  // namespace ws

// Looks up a style name ("WS_POPUP", "ES_NUMBER" ...); nullopt when unknown.
std::optional<DWORD> StyleByName(std::string_view name);

enum class BorderStyle { Sizable, Fixed, None, Tool };

enum class ControlKind { Button, Edit, Radio, Group, Label, Picture, StatusBar, Check };

struct FontSpec {
  std::string face;   // CP932
  double points = 9;  // size in points
};

struct ControlDescription {
  std::string name;      // e.g. "EDIT7"
  ControlKind kind = ControlKind::Button;
  std::string caption;   // CP932
  int left = 0, top = 0, width = 0, height = 0;  // client pixels of the form
  DWORD style = 0;       // control styles (ES_..., WS_TABSTOP ...)
  DWORD exStyle = 0;
  bool visible = true;
  bool enabled = true;
  bool value = false;    // radio button selected, check box checked
  int tabIndex = -1;     // -1: in the order of the description
  bool tabStop = true;
  int maxLength = 32767;
  std::optional<FontSpec> font;  // default: the form's font
  std::optional<COLORREF> foreColor, backColor;
  int line = 0;          // line of the description where it starts
};

struct FormDescription {
  std::string name;        // e.g. "MAINFORM"
  std::string caption;     // CP932
  BorderStyle border = BorderStyle::Sizable;
  bool controlBox = true, minButton = true, maxButton = true;
  std::optional<DWORD> explicitStyle;  // from a `style` line
  DWORD exStyle = 0;
  int left = 0, top = 0, width = 200, height = 150;
  COLORREF backColor = 0x00F0F0F0;
  COLORREF foreColor = 0x00000000;
  COLORREF fillColor = 0x00000000;
  FontSpec font{"MS UI Gothic", 9};
  bool autoRedraw = false;
  int mousePointer = 0;
  std::vector<ControlDescription> controls;  // sorted by tab order

  // The window style the description stands for.
  DWORD Style() const;
  const ControlDescription* Control(std::string_view name) const;  // case-insensitive
};

enum class MenuItemKind { Popup, Command, Separator };

struct MenuItemDescription {
  std::string name;
  MenuItemKind kind = MenuItemKind::Command;
  std::string caption;  // CP932
  int id = 0;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuItemDescription> children;  // for popups
};

struct MenuDescription {
  std::string name;
  std::vector<MenuItemDescription> popups;  // the top-level popups
};

// A description that cannot be read or parsed: what and where.
struct DescriptionError {
  std::string message;
  int line = 0;
};

// Parse a description's text. On failure the result is empty and `error`
// says why; nothing is thrown.
std::optional<FormDescription> ParseFormDescription(std::string_view utf8, DescriptionError* error = nullptr);
std::optional<MenuDescription> ParseMenuDescription(std::string_view utf8, DescriptionError* error = nullptr);

// Where descriptions are looked up: <dir>/forms/<NAME>.frm and
// <dir>/menus/<NAME>.mnu. The default is the program directory (the
// executable's own directory), where the build copies resources/.
void SetResourceDir(const std::string& dir);
const std::string& ResourceDir();

// Load a description by name (letter case of the file name does not matter).
// A missing or malformed description is run-time error 75 (path/file access
// error); the error text of the parse goes to stderr.
FormDescription LoadFormDescription(std::string_view name);
MenuDescription LoadMenuDescription(std::string_view name);

}  // namespace vforms
