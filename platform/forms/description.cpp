/*
 * Turns the text of a form or menu description into a FormDescription or MenuDescription. The Load
 * functions find the file under the resource directory, read it whole and pass it to the matching
 * Parse function; a missing or bad file is reported on stderr and ends in RaiseError. Both formats
 * are line-based: Parser cuts one line at a time into words, and the functions for controls and
 * menu entries take lines from that same Parser up to their own END. Parser keeps the first error
 * with its line, and its checks return false, so a failure travels up through plain returns.
 */
#include "platform/forms/description.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "platform/core/cp932.h"
#include "platform/forms/internal.h"

namespace vforms {

namespace {

struct StyleName {
  const char* name;
  DWORD value;
};
// StyleByName compares an upper-cased name with these, so an entry must be in capitals to be
// found. Window, extended, edit and status bar styles share the table; the keyword of the line,
// not the name, decides which field takes the bits.
constexpr StyleName kStyles[] = {
    {"WS_OVERLAPPED", ws::kOverlapped},   {"WS_POPUP", ws::kPopup},
    {"WS_CHILD", ws::kChild},             {"WS_VISIBLE", ws::kVisible},
    {"WS_DISABLED", ws::kDisabled},       {"WS_CLIPSIBLINGS", ws::kClipSiblings},
    {"WS_CLIPCHILDREN", ws::kClipChildren}, {"WS_CAPTION", ws::kCaption},
    {"WS_BORDER", ws::kBorder},           {"WS_DLGFRAME", ws::kDlgFrame},
    {"WS_VSCROLL", ws::kVScroll},         {"WS_HSCROLL", ws::kHScroll},
    {"WS_SYSMENU", ws::kSysMenu},         {"WS_THICKFRAME", ws::kThickFrame},
    {"WS_GROUP", ws::kGroup},             {"WS_TABSTOP", ws::kTabStop},
    {"WS_MINIMIZEBOX", ws::kMinimizeBox}, {"WS_MAXIMIZEBOX", ws::kMaximizeBox},
    {"WS_OVERLAPPEDWINDOW", ws::kOverlappedWindow},
    {"WS_EX_TOPMOST", ws::kExTopmost},    {"WS_EX_ACCEPTFILES", ws::kExAcceptFiles},
    {"WS_EX_TOOLWINDOW", ws::kExToolWindow}, {"WS_EX_WINDOWEDGE", ws::kExWindowEdge},
    {"WS_EX_CLIENTEDGE", ws::kExClientEdge},
    {"ES_LEFT", ws::kEsLeft},             {"ES_CENTER", ws::kEsCenter},
    {"ES_RIGHT", ws::kEsRight},           {"ES_MULTILINE", ws::kEsMultiline},
    {"ES_PASSWORD", ws::kEsPassword},     {"ES_AUTOHSCROLL", ws::kEsAutoHScroll},
    {"ES_NOHIDESEL", ws::kEsNoHideSel},   {"ES_READONLY", ws::kEsReadOnly},
    {"ES_NUMBER", ws::kEsNumber},         {"SBARS_SIZEGRIP", ws::kSbarsSizeGrip},
};

// One line cut into words; quoted texts become one word (quoted = true).
struct Word {
  std::string text;
  // Keeps "12" in quotes apart from a bare 12: numbers, names and booleans must be bare, texts
  // must be quoted.
  bool quoted = false;
};

// Returns false only for a quote left open, with the reason in `err`; `out` then holds the words
// before it. A blank or comment-only line succeeds with no words. The input is still UTF-8, whose
// multi-byte characters contain no ASCII bytes, so comparing single bytes with quotes and blanks
// cannot cut a character in two.
bool SplitLine(std::string_view line, std::vector<Word>& out, std::string& err) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Only a # outside quotes gets here, since the quoted branch consumes its own; "No. #1" in
    // quotes keeps its #.
    if (c == '#') break;
    if (c == '"') {
      Word w;
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          // A doubled quote stands for one quote inside the text: "a""b" gives a"b. This is tested
          // before the closing quote, or the text would end at the first of the pair.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        w.text += line[i++];
      }
      if (!closed) {
        err = "unterminated text";
        return false;
      }
      // An empty quoted text is still pushed as a word, so caption "" counts as having its value.
      out.push_back(std::move(w));
      continue;
    }
    // A bare word also ends at a quote or #, so caption"Hi" gives two words and 10#note gives 10.
    // The first character is none of these, so at least one is consumed and the outer loop
    // advances.
    Word w;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
           line[i] != '#')
      w.text += line[i++];
    out.push_back(std::move(w));
  }
  return true;
}

// Accepts decimal, &H and 0x numbers with an optional minus in front: &H1F gives 31, -0x10 gives
// -16. The whole word must be digits of the base, and `v` is left untouched on failure.
bool ParseInt(const Word& w, long long& v) {
  if (w.quoted || w.text.empty()) return false;
  std::string s = w.text;
  int base = 10;
  size_t start = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    start = 1;
  }
  // A prefix counts only with at least one character after it. A lone &H or 0x stays in base 10
  // and fails at its letter.
  if (s.size() > start + 2 && (s[start] == '&') && (s[start + 1] == 'H' || s[start + 1] == 'h')) {
    base = 16;
    start += 2;
  } else if (s.size() > start + 2 && s[start] == '0' && (s[start + 1] == 'x' || s[start + 1] == 'X')) {
    base = 16;
    start += 2;
  }
  if (start >= s.size()) return false;
  long long r = 0;
  for (size_t i = start; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    r = r * base + d;
    // Checked after each digit, so `r` stays within 32 bits and the next multiplication by at most
    // 16 cannot overflow a long long. The limit is on the magnitude, so a full DWORD such as
    // &H80000000 passes.
    if (r > 0xFFFFFFFFLL) return false;
  }
  v = neg ? -r : r;
  return true;
}

bool ParseNumber(const Word& w, double& v) {
  if (w.quoted || w.text.empty()) return false;
  char* end = nullptr;
  v = std::strtod(w.text.c_str(), &end);
  // The number must reach the end of the word, so 9pt fails while 9.75 passes. strtod also takes
  // "nan" and "inf"; the range test in Font turns those away.
  return end && *end == 0;
}

bool ParseBool(const Word& w, bool& v) {
  std::string u = detail::Upper(w.text);
  if (w.quoted) return false;
  if (u == "TRUE" || u == "ON" || u == "YES" || u == "1" || u == "-1") {
    v = true;
    return true;
  }
  if (u == "FALSE" || u == "OFF" || u == "NO" || u == "0") {
    v = false;
    return true;
  }
  return false;
}

// Limits names to ASCII letters, digits and underscore, which is what lets them be compared by
// upper-casing. A digit may come first.
bool IsName(const Word& w) {
  if (w.quoted || w.text.empty()) return false;
  for (char c : w.text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The parse state shared by the two formats.
struct Parser {
  std::vector<std::string> lines;
  // Index of the line to read next. Since `lineNo` counts from 1, the two are equal right after a
  // line is read.
  size_t next = 0;
  int lineNo = 0;
  std::vector<Word> words;
  // Holds the first failure only. An empty message means that nothing has failed so far, which
  // callers use to tell the end of the text from a bad line.
  DescriptionError err;

  explicit Parser(std::string_view text) {
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    // A last line without a newline still counts; a text ending in a newline adds no empty line.
    if (!cur.empty()) lines.push_back(cur);
    // A byte-order mark at the start is allowed.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
  }

  // Next non-empty line into `words`; false at the end or on a bad line.
  bool Next() {
    // The end of the text and a bad line both return false, and only the second sets `err`. A
    // caller that sees false must therefore look at err.message, or call Fail, which keeps an
    // earlier message.
    while (next < lines.size()) {
      lineNo = static_cast<int>(++next);
      std::string e;
      if (!SplitLine(lines[next - 1], words, e)) return Fail(e);
      if (!words.empty()) return true;
    }
    words.clear();
    return false;
  }
  bool Fail(const std::string& m) {
    // The first message wins because the innermost check knows the cause best. An outer Fail such
    // as "bad id" after "not a number" changes nothing, so callers can add a general message
    // without testing first. Returning false lets them write return Fail(...).
    if (err.message.empty()) {
      err.message = m;
      err.line = lineNo;
    }
    return false;
  }
  std::string Key() const { return words.empty() ? std::string() : detail::Upper(words[0].text); }
  // `n` counts the keyword too: Need(3) for POSITION means two values, and the message says 2. It
  // must come before the methods that read words[i], which do not check the index themselves.
  bool Need(size_t n) {
    if (words.size() != n) return Fail("'" + words[0].text + "' takes " + std::to_string(n - 1) + " value(s)");
    return true;
  }
  bool Int(size_t i, long long& v) {
    if (!ParseInt(words[i], v)) return Fail("not a number: " + words[i].text);
    return true;
  }
  bool Int16(size_t i, int& v) {
    long long x;
    if (!Int(i, x)) return false;
    // Hexadecimal is not wrapped to a negative number: &HFFFF is 65535 here and is refused, while
    // -1 passes.
    if (x < -32768 || x > 32767) return Fail("number out of range: " + words[i].text);
    v = static_cast<int>(x);
    return true;
  }
  bool Color(size_t i, COLORREF& c) {
    long long x;
    if (!Int(i, x)) return false;
    if (x < 0 || x > 0xFFFFFF) return Fail("not a colour: " + words[i].text);
    c = static_cast<COLORREF>(x);
    return true;
  }
  bool Bool(size_t i, bool& b) {
    if (!ParseBool(words[i], b)) return Fail("not true or false: " + words[i].text);
    return true;
  }
  bool Text(size_t i, std::string& s) {
    if (!words[i].quoted) return Fail("a quoted text is expected: " + words[i].text);
    // Texts are converted to CP932 only here, after splitting. Names, keywords and the words
    // quoted in error messages keep their original bytes.
    s = vplat::Utf8ToCp932(words[i].text);
    return true;
  }
  // Combines the words after the keyword with OR; numbers and names may be mixed, as in WS_CHILD
  // &H10. A negative number keeps its 32-bit pattern, so -1 sets all bits. `out` starts at 0, and
  // a line with no words after the keyword gives 0.
  bool Styles(DWORD& out) {
    out = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      long long v;
      if (ParseInt(words[i], v)) {
        out |= static_cast<DWORD>(v);
        continue;
      }
      auto s = StyleByName(words[i].text);
      if (!s) return Fail("unknown style: " + words[i].text);
      out |= *s;
    }
    return true;
  }
  bool Font(FontSpec& f) {
    if (words.size() != 3) return Fail("font takes a face and a size");
    if (!Text(1, f.face)) return false;
    // Written so that NaN fails too.
    if (!ParseNumber(words[2], f.points) || !(f.points > 0 && f.points <= 1000))
      return Fail("not a font size: " + words[2].text);
    return true;
  }
};

// Reads the lines after a CONTROL line up to its END. The caller has already set the name and
// kind, and adds the control to the form only when this succeeds.
bool ParseControl(Parser& p, ControlDescription& c) {
  // Taken before the loop, because Next moves `lineNo` on; this is the line of the CONTROL keyword
  // itself.
  c.line = p.lineNo;
  while (p.Next()) {
    std::string k = p.Key();
    if (k == "END") return p.Need(1);
    if (k == "POSITION") {
      if (!p.Need(3) || !p.Int16(1, c.left) || !p.Int16(2, c.top)) return false;
    } else if (k == "SIZE") {
      if (!p.Need(3) || !p.Int16(1, c.width) || !p.Int16(2, c.height)) return false;
      if (c.width < 0 || c.height < 0) return p.Fail("negative size");
    } else if (k == "CAPTION") {
      if (!p.Need(2) || !p.Text(1, c.caption)) return false;
    } else if (k == "STYLE") {
      DWORD s;
      if (!p.Styles(s)) return false;
      // Several STYLE lines of one control add up, unlike those of a form, where the last one
      // replaces the others.
      c.style |= s;
    } else if (k == "EXSTYLE") {
      DWORD s;
      if (!p.Styles(s)) return false;
      c.exStyle |= s;
    } else if (k == "VISIBLE") {
      if (!p.Need(2) || !p.Bool(1, c.visible)) return false;
    } else if (k == "ENABLED") {
      if (!p.Need(2) || !p.Bool(1, c.enabled)) return false;
    } else if (k == "VALUE") {
      if (!p.Need(2) || !p.Bool(1, c.value)) return false;
    } else if (k == "TABSTOP") {
      if (!p.Need(2) || !p.Bool(1, c.tabStop)) return false;
    } else if (k == "TABINDEX") {
      if (!p.Need(2) || !p.Int16(1, c.tabIndex)) return false;
      // Negative values are kept free to mean "no index given", which the sort in
      // ParseFormDescription relies on.
      if (c.tabIndex < 0) return p.Fail("negative tab index");
    } else if (k == "MAXLENGTH") {
      long long v;
      if (!p.Need(2) || !p.Int(1, v)) return false;
      // The upper bound is below the largest int, so the cast that follows loses nothing.
      if (v < 0 || v > 0x7FFFFFFE) return p.Fail("bad maximum length");
      c.maxLength = static_cast<int>(v);
    } else if (k == "FONT") {
      FontSpec f;
      if (!p.Font(f)) return false;
      c.font = f;
    } else if (k == "FORECOLOR") {
      COLORREF v;
      if (!p.Need(2) || !p.Color(1, v)) return false;
      c.foreColor = v;
    } else if (k == "BACKCOLOR") {
      COLORREF v;
      if (!p.Need(2) || !p.Color(1, v)) return false;
      c.backColor = v;
    } else {
      return p.Fail("unknown control property: " + p.words[0].text);
    }
  }
  // Also reached when Next stopped at a bad line; Fail then keeps that line's message instead of
  // this one.
  return p.Fail("control " + c.name + " has no end");
}

bool ParseControlKind(std::string_view s, ControlKind& k) {
  std::string u = detail::Upper(s);
  if (u == "BUTTON") k = ControlKind::Button;
  else if (u == "EDIT") k = ControlKind::Edit;
  else if (u == "RADIO") k = ControlKind::Radio;
  else if (u == "CHECK" || u == "CHECKBOX") k = ControlKind::Check;
  else if (u == "GROUP") k = ControlKind::Group;
  else if (u == "LABEL") k = ControlKind::Label;
  else if (u == "PICTURE") k = ControlKind::Picture;
  else if (u == "STATUSBAR") k = ControlKind::StatusBar;
  else return false;
  return true;
}

// Popups deeper than this are refused: no menu needs more, and the parser
// recurses once per level.
constexpr int kMaxMenuDepth = 32;

// `names` holds the upper-case names met so far (names are ASCII and unique
// without regard to case). `depth` is 0 for the top of the menu.
bool ParseMenuItems(Parser& p, std::vector<MenuItemDescription>& items, int depth,
                    std::unordered_set<std::string>& names) {
  // Returns true at the END of its own level. At the end of the text it returns false without a
  // message, and the caller, who knows the name of the popup or menu left open, supplies it.
  bool topLevel = depth == 0;
  while (p.Next()) {
    std::string k = p.Key();
    if (k == "END") return p.Need(1);
    if (topLevel && k != "POPUP") return p.Fail("only popups stand at the top of a menu");
    MenuItemDescription it;
    if (k == "POPUP") it.kind = MenuItemKind::Popup;
    else if (k == "ITEM") it.kind = MenuItemKind::Command;
    else if (k == "SEPARATOR") it.kind = MenuItemKind::Separator;
    else return p.Fail("unknown menu entry: " + p.words[0].text);
    if (p.words.size() < 2 || !IsName(p.words[1])) return p.Fail("a menu entry needs a name");
    it.name = p.words[1].text;
    // One set serves all levels, so an entry inside a popup cannot reuse the name of one elsewhere
    // in the menu. Separators take part too.
    if (!names.insert(detail::Upper(it.name)).second) return p.Fail("duplicate menu entry name: " + it.name);
    // Flags start after the name for a separator and after the caption for the others; a separator
    // has no caption, so a quoted text there is refused as an unknown flag.
    size_t i = 2;
    if (it.kind != MenuItemKind::Separator) {
      if (p.words.size() < 3 || !p.Text(2, it.caption)) return p.Fail("menu entry " + it.name + " needs a caption");
      i = 3;
    }
    for (; i < p.words.size(); ++i) {
      std::string f = detail::Upper(p.words[i].text);
      if (f == "CHECKED") {
        it.checked = true;
      } else if (f == "GRAYED" || f == "DISABLED") {
        // ID takes the word after it as well, hence the extra step of `i`. As the last word it has
        // no value and falls through to the unknown flag error.
        it.enabled = false;
      } else if (f == "ID" && i + 1 < p.words.size()) {
        long long v;
        if (!p.Int(i + 1, v) || v < 0 || v > 0xFFFF) return p.Fail("bad id");
        it.id = static_cast<int>(v);
        ++i;
      } else {
        return p.Fail("unknown menu flag: " + p.words[i].text);
      }
    }
    if (it.kind == MenuItemKind::Popup) {
      // Top popups are read at depth 0, so 32 nested popups pass and the 33rd, met at depth 32, is
      // refused.
      if (depth >= kMaxMenuDepth)
        return p.Fail("popups nested deeper than " + std::to_string(kMaxMenuDepth) + " levels");
      // Kept because the nested call moves `lineNo` to the last line read. With it, a missing END
      // is reported at the line that opened the popup. The innermost open popup reports first, and
      // the outer ones then find a message and leave it.
      int line = p.lineNo;
      if (!ParseMenuItems(p, it.children, depth + 1, names)) {
        if (p.err.message.empty()) {
          p.lineNo = line;
          p.Fail("popup " + it.name + " has no end");
        }
        return false;
      }
    }
    items.push_back(std::move(it));
  }
  return false;  // end of text before `end`
}

std::string& ResourceDirRef() {
  // Runs once, on first use: the directory of the running executable, or the current directory
  // when the link cannot be read. SetResourceDir replaces the result afterwards.
  static std::string dir = [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
  }();
  return dir;
}

// Finds <dir>/<sub>/<name>.<ext>, matching letter case loosely.
std::optional<std::filesystem::path> FindDescription(std::string_view sub, std::string_view name,
                                                     std::string_view ext) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(ResourceDir()) / std::string(sub);
  fs::path exact = dir / (std::string(name) + "." + std::string(ext));
  std::error_code ec;
  // The exact name is tried first, so it wins over a file differing only in case and saves the
  // scan of the directory.
  if (fs::is_regular_file(exact, ec)) return exact;
  std::string want = detail::Upper(std::string(name) + "." + std::string(ext));
  // With error codes instead of exceptions, a directory that is missing or unreadable ends the
  // loop at once and counts as not found.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (detail::Upper(it->path().filename().string()) == want && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

// The whole file. Memory that cannot be had for it is told as such
// (std::bad_alloc), not as a file that reads empty: a stream's copy into a
// string stream would swallow it.
std::string ReadAll(const std::filesystem::path& p) {
  // A file that cannot be opened gives an empty string, which the parsers then refuse as an empty
  // description.
  std::ifstream f(p, std::ios::binary);
  std::string s;
  char chunk[4096];
  while (f.read(chunk, sizeof chunk) || f.gcount() > 0) s.append(chunk, static_cast<std::size_t>(f.gcount()));
  return s;
}

}  // namespace

// The result is optional so that a known style with the value 0 differs from an unknown name.
std::optional<DWORD> StyleByName(std::string_view name) {
  std::string u = detail::Upper(name);
  for (const auto& s : kStyles)
    if (u == s.name) return s.value;
  return std::nullopt;
}

DWORD FormDescription::Style() const {
  // An explicit style replaces the derived one completely: border, control box and buttons then
  // have no influence on the result.
  if (explicitStyle) return *explicitStyle;
  DWORD s = 0;
  switch (border) {
    case BorderStyle::Sizable:
    case BorderStyle::Fixed:
      s = ws::kCaption;
      if (border == BorderStyle::Sizable) s |= ws::kThickFrame;
      if (controlBox) s |= ws::kSysMenu;
      if (minButton) s |= ws::kMinimizeBox;
      if (maxButton) s |= ws::kMaximizeBox;
      break;
    // The minimize and maximize settings are not looked at for a tool window, nor any of the box
    // settings for a form without a border.
    case BorderStyle::Tool:
      s = ws::kCaption;
      if (controlBox) s |= ws::kSysMenu;
      break;
    case BorderStyle::None:
      s = ws::kPopup;
      break;
  }
  return s;
}

// Linear search without regard to case. The pointer goes into `controls`, so adding to or sorting
// that vector invalidates it.
const ControlDescription* FormDescription::Control(std::string_view n) const {
  for (const auto& c : controls)
    if (detail::EqualNoCase(c.name, n)) return &c;
  return nullptr;
}

std::optional<FormDescription> ParseFormDescription(std::string_view utf8, DescriptionError* error) {
  Parser p(utf8);
  FormDescription d;
  // The lambda lets each failure leave with one return; the error is copied out in a single place
  // below.
  bool ok = [&] {
    if (!p.Next()) return p.Fail("empty description");
    if (p.Key() != "FORM" || p.words.size() != 2 || !IsName(p.words[1])) return p.Fail("expected: form NAME");
    d.name = p.words[1].text;
    // Record whether the text itself set the buttons. The defaults for fixed borders wait until
    // END, so BORDER may stand before or after MINBUTTON and MAXBUTTON.
    bool minSet = false, maxSet = false;
    while (p.Next()) {
      std::string k = p.Key();
      if (k == "END") {
        if (!p.Need(1)) return false;
        if (p.Next()) return p.Fail("text after the end of the form");
        // Next also returns false for a bad line after END, such as an open quote; without this
        // test that error would pass as the end of the text.
        if (!p.err.message.empty()) return false;
        if (d.border == BorderStyle::Fixed || d.border == BorderStyle::Tool) {
          // Fixed borders have no sizing boxes unless asked for.
          if (!minSet) d.minButton = false;
          if (!maxSet) d.maxButton = false;
        }
        return true;
      }
      if (k == "CAPTION") {
        if (!p.Need(2) || !p.Text(1, d.caption)) return false;
      } else if (k == "BORDER") {
        if (!p.Need(2)) return false;
        std::string b = detail::Upper(p.words[1].text);
        if (b == "SIZABLE") d.border = BorderStyle::Sizable;
        else if (b == "FIXED") d.border = BorderStyle::Fixed;
        else if (b == "NONE") d.border = BorderStyle::None;
        else if (b == "TOOL") d.border = BorderStyle::Tool;
        else return p.Fail("unknown border: " + p.words[1].text);
        if (d.border == BorderStyle::Tool) d.exStyle |= ws::kExToolWindow;
      } else if (k == "CONTROLBOX") {
        if (!p.Need(2) || !p.Bool(1, d.controlBox)) return false;
      } else if (k == "MINBUTTON") {
        if (!p.Need(2) || !p.Bool(1, d.minButton)) return false;
        minSet = true;
      } else if (k == "MAXBUTTON") {
        if (!p.Need(2) || !p.Bool(1, d.maxButton)) return false;
        maxSet = true;
      } else if (k == "STYLE") {
        DWORD s;
        if (!p.Styles(s)) return false;
        d.explicitStyle = s;
      } else if (k == "EXSTYLE") {
        DWORD s;
        if (!p.Styles(s)) return false;
        d.exStyle |= s;
      } else if (k == "POSITION") {
        if (!p.Need(3) || !p.Int16(1, d.left) || !p.Int16(2, d.top)) return false;
      } else if (k == "SIZE") {
        if (!p.Need(3) || !p.Int16(1, d.width) || !p.Int16(2, d.height)) return false;
        if (d.width < 0 || d.height < 0) return p.Fail("negative size");
      } else if (k == "BACKCOLOR") {
        if (!p.Need(2) || !p.Color(1, d.backColor)) return false;
      } else if (k == "FORECOLOR") {
        if (!p.Need(2) || !p.Color(1, d.foreColor)) return false;
      } else if (k == "FILLCOLOR") {
        if (!p.Need(2) || !p.Color(1, d.fillColor)) return false;
      } else if (k == "FONT") {
        if (!p.Font(d.font)) return false;
      } else if (k == "AUTOREDRAW") {
        if (!p.Need(2) || !p.Bool(1, d.autoRedraw)) return false;
      } else if (k == "MOUSEPOINTER") {
        if (!p.Need(2) || !p.Int16(1, d.mousePointer)) return false;
      } else if (k == "CONTROL") {
        if (p.words.size() != 3 || !IsName(p.words[1])) return p.Fail("expected: control NAME KIND");
        ControlDescription c;
        c.name = p.words[1].text;
        if (!ParseControlKind(p.words[2].text, c.kind)) return p.Fail("unknown control kind: " + p.words[2].text);
        // Checked before the body is read, so the error carries the line of the second CONTROL.
        if (d.Control(c.name)) return p.Fail("duplicate control name: " + c.name);
        if (!ParseControl(p, c)) return false;
        d.controls.push_back(std::move(c));
      } else {
        return p.Fail("unknown form property: " + p.words[0].text);
      }
    }
    if (!p.err.message.empty()) return false;
    return p.Fail("form " + d.name + " has no end");
  }();
  if (!ok) {
    if (error) *error = p.err;
    return std::nullopt;
  }
  // Tab order: controls with an explicit index first by index, the rest in
  // the order of the description after them.
  std::stable_sort(d.controls.begin(), d.controls.end(), [](const ControlDescription& a, const ControlDescription& b) {
    // 1 << 20 is above 32767, the highest index Int16 lets through, so controls without an index
    // sort last. The stable sort keeps the written order among equal keys.
    int ka = a.tabIndex < 0 ? 1 << 20 : a.tabIndex;
    int kb = b.tabIndex < 0 ? 1 << 20 : b.tabIndex;
    return ka < kb;
  });
  // The indexes become the positions 0, 1, 2 and so on. Controls written with 5, none and 2 end up
  // in the order third, first, second, numbered 0 to 2.
  for (size_t i = 0; i < d.controls.size(); ++i) d.controls[i].tabIndex = static_cast<int>(i);
  return d;
}

std::optional<MenuDescription> ParseMenuDescription(std::string_view utf8, DescriptionError* error) {
  Parser p(utf8);
  MenuDescription m;
  bool ok = [&] {
    if (!p.Next()) return p.Fail("empty description");
    if (p.Key() != "MENU" || p.words.size() != 2 || !IsName(p.words[1])) return p.Fail("expected: menu NAME");
    m.name = p.words[1].text;
    std::unordered_set<std::string> names;
    if (!ParseMenuItems(p, m.popups, 0, names)) {
      // ParseMenuItems leaves the message empty when the text ends at the top level, so the menu's
      // name is added here.
      if (p.err.message.empty()) p.Fail("menu " + m.name + " has no end");
      return false;
    }
    if (p.Next()) return p.Fail("text after the end of the menu");
    if (!p.err.message.empty()) return false;
    return true;
  }();
  if (!ok) {
    if (error) *error = p.err;
    return std::nullopt;
  }
  return m;
}

void SetResourceDir(const std::string& dir) { ResourceDirRef() = dir; }
// Returns a reference to the stored string, so a later SetResourceDir changes what the caller sees
// through it.
const std::string& ResourceDir() { return ResourceDirRef(); }

FormDescription LoadFormDescription(std::string_view name) {
  auto path = FindDescription("forms", name, "frm");
  if (!path) {
    // The name is printed with an explicit length because a string_view need not end in a null
    // character.
    std::fprintf(stderr, "forms: no form description %.*s in %s/forms\n", static_cast<int>(name.size()),
                 name.data(), ResourceDir().c_str());
    detail::RaiseError(75);
  }
  DescriptionError e;
  // The parse error names only a line; the path is added in the message below, giving path:line:
  // reason.
  auto d = ParseFormDescription(ReadAll(*path), &e);
  if (!d) {
    std::fprintf(stderr, "forms: %s:%d: %s\n", path->c_str(), e.line, e.message.c_str());
    detail::RaiseError(75);
  }
  // Reading `path` and `d` without a further test relies on RaiseError not returning to this
  // function.
  return *d;
}

MenuDescription LoadMenuDescription(std::string_view name) {
  auto path = FindDescription("menus", name, "mnu");
  if (!path) {
    std::fprintf(stderr, "forms: no menu description %.*s in %s/menus\n", static_cast<int>(name.size()),
                 name.data(), ResourceDir().c_str());
    detail::RaiseError(75);
  }
  DescriptionError e;
  auto d = ParseMenuDescription(ReadAll(*path), &e);
  if (!d) {
    std::fprintf(stderr, "forms: %s:%d: %s\n", path->c_str(), e.line, e.message.c_str());
    detail::RaiseError(75);
  }
  return *d;
}

}  // namespace vforms
