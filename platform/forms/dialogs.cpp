/*
 * Runs message boxes and the open, save, colour and font dialogs, and supplies the path, filter
 * and font-list helpers they need. Each request fills a UiRecord, takes a scripted answer if there
 * is one, otherwise calls the installed runner unless Unattended(), and otherwise ends as
 * dismissed; the record is logged last, with the outcome. File dialogs first normalise paths with
 * ResolveDialogPath, then cut them with SplitPath and check them through DialogFiles(). Their
 * refusals and the overwrite question go through MessageBoxA, so those boxes take their own
 * answers and are logged before the dialog that raised them. DialogFiles() and Runners() hand out
 * references to process-wide objects, so a replacement affects every later dialog.
 */
#include "platform/forms/dialogs.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/cp932.h"
#include "platform/core/paths.h"
#include "platform/forms/answers.h"
#include "platform/forms/description.h"
#include "platform/forms/internal.h"
#include "platform/forms/picture.h"

namespace vforms {

namespace {

// A program path on disk; an empty one names the current directory.
std::string DiskPath(const std::string& p) {
  std::string disk = DiskPathOf(p);
  return disk.empty() ? std::string(".") : disk;
}

DialogFileSystem DefaultFiles() {
  DialogFileSystem f;
  f.fileExists = [](const std::string& p) {
    std::error_code ec;
    // The error_code overload reports a missing path as a status instead of throwing. Links are
    // followed, so a link to a folder counts as a folder.
    const auto st = std::filesystem::status(DiskPath(p), ec);
    return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
  };
  f.dirExists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_directory(DiskPath(p), ec);
  };
  f.currentDir = [] {
    std::error_code ec;
    return vplat::ToProgramPath(std::filesystem::current_path(ec).string());
  };
  f.list = [](const std::string& dir, bool dirs) {
    std::vector<ListedName> out;
    std::error_code ec;
    // Both the constructor and increment() take ec, so an unreadable folder gives an empty list
    // and a failure midway ends the list early; neither throws.
    for (std::filesystem::directory_iterator it(DiskPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
      bool isDir = it->is_directory(ec);
      if (isDir != dirs) continue;
      ListedName n;
      bool lossy = false;
      n.name = vplat::Utf8ToCp932(it->path().filename().string(), lossy);
      n.spellable = !lossy;
      out.push_back(std::move(n));
    }
    // Names are compared byte by byte, so upper case sorts before lower case: "B" comes before
    // "a".
    std::sort(out.begin(), out.end(), [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
    return out;
  };
  return f;
}

std::string Hex(COLORREF c) {
  char b[16];
  // COLORREF keeps red in the low byte, so pure red (0x0000FF) is written &H0000FF and pure blue
  // &HFF0000.
  std::snprintf(b, sizeof b, "&H%06X", c & 0xFFFFFF);
  return b;
}

std::string ButtonsName(UINT type) {
  switch (type & 0xF) {
    case MB_OK: return "ok";
    case MB_OKCANCEL: return "okcancel";
    case MB_ABORTRETRYIGNORE: return "abortretryignore";
    case MB_YESNOCANCEL: return "yesnocancel";
    case MB_YESNO: return "yesno";
    case MB_RETRYCANCEL: return "retrycancel";
  }
  // Unknown types are named "ok" to agree with MessageBoxButtons, which gives them a single OK
  // button.
  return "ok";
}

std::string IconName(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONSTOP: return "stop";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "exclamation";
    case MB_ICONINFORMATION: return "information";
  }
  return "";
}

bool IsAbsolute(const std::string& p) {
  return (!p.empty() && (p[0] == '\\' || p[0] == '/')) || vplat::StartsWithDrive(p);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\') {
    // A trailing 0x5C may be the trail byte of a double-byte character.
    size_t i = 0;
    // Whether a byte is a separator depends on the bytes before it, so the walk starts at the
    // beginning; sep ends up describing the last character only. "C:\" joins without a second
    // separator, while a folder ending in a double-byte character with trail byte 0x5C still gets
    // one.
    bool sep = false;
    while (i < dir.size()) {
      if (vplat::IsLeadByte(dir[i]) && i + 1 < dir.size()) {
        i += 2;
        sep = false;
      } else {
        sep = dir[i] == '\\';
        ++i;
      }
    }
    if (sep) return dir + name;
  }
  return dir + "\\" + name;
}

}  // namespace

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int MessageBoxEscapeAnswer(UINT type) {
  auto b = MessageBoxButtons(type);
  for (int id : b)
    if (id == IDCANCEL) return IDCANCEL;
  if (b.size() == 1) return IDOK;
  return 0;
}

int MessageBoxA(HWND owner, const std::string& text, const std::string& title, UINT type) {
  UiRecord rec;
  rec.kind = "messagebox";
  rec.fields["owner"] = std::to_string(owner);
  rec.fields["title"] = title;
  rec.fields["text"] = text;
  rec.fields["buttons"] = ButtonsName(type);
  rec.fields["icon"] = IconName(type);
  rec.fields["type"] = std::to_string(type);
  auto buttons = MessageBoxButtons(type);
  // The default button number sits in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives index 1. An index
  // past the last button, such as MB_DEFBUTTON3 on a Yes/No box, falls back to the first.
  size_t def = (type >> 8) & 0xF;
  if (def >= buttons.size()) def = 0;
  // Zero means not answered yet, which works because no button id is 0.
  int result = 0;
  if (auto a = TakeAnswer(AnswerKind::MessageBox)) {
    rec.fields["scripted"] = "1";
    // A scripted button counts only if this box shows it. Otherwise result stays 0, the id is
    // logged as refused and the box is dismissed below.
    for (int id : buttons)
      if (id == a->button) result = id;
    if (!result) rec.fields["refused"] = std::to_string(a->button);
  } else if (!Unattended() && Runners().messageBox) {
    result = Runners().messageBox(owner, text, title, type);
  }
  if (!result) {
    // Reached without an answer, after a refused one, or when the runner returned 0. A box with no
    // Esc answer takes its default button: MB_YESNO with MB_DEFBUTTON2 gives IDNO.
    result = MessageBoxEscapeAnswer(type);
    if (!result) result = buttons[def];
  }
  rec.fields["answer"] = std::to_string(result);
  LogUi(std::move(rec));
  return result;
}

std::string UnspellableNameText(const std::string& shown) {
  return (shown.empty() ? std::string() : shown + "\r\n") +
         vplat::Utf8ToCp932("この名前は使えません。\r\nこのプログラムで表せない文字が含まれています。");
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> out;
  size_t start = 0;
  // Using <= lets a filter ending in ';' make one last pass with an empty entry, which is dropped
  // like other empty entries.
  while (start <= filter.size()) {
    // Entries are separated by ';' outside parentheses.
    size_t i = start;
    int depth = 0;
    while (i < filter.size()) {
      unsigned char c = static_cast<unsigned char>(filter[i]);
      if (vplat::IsLeadByte(c) && i + 1 < filter.size()) {
        i += 2;
        continue;
      }
      // Depth keeps a ';' inside parentheses from ending the entry, so "Images(*.BMP;*.DIB)" stays
      // whole. An unmatched ')' is ignored so that depth never goes negative.
      if (c == '(') ++depth;
      else if (c == ')' && depth > 0) --depth;
      else if (c == ';' && depth == 0) break;
      ++i;
    }
    std::string entry = filter.substr(start, i - start);
    if (!entry.empty()) {
      FileFilter f;
      f.text = entry;
      // Only the last pair of parentheses holds patterns: "Images (old)(*.BMP)" yields just
      // "*.BMP".
      size_t open = entry.rfind('(');
      size_t close = entry.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close > open) {
        std::string inner = entry.substr(open + 1, close - open - 1);
        std::string cur;
        for (char c : inner) {
          if (c == ',' || c == ';') {
            if (!cur.empty()) f.patterns.push_back(cur);
            cur.clear();
          } else if (c != ' ') {
            cur += c;
          }
        }
        if (!cur.empty()) f.patterns.push_back(cur);
      }
      // Every filter has at least one pattern; an entry without usable parentheses matches all
      // names.
      if (f.patterns.empty()) f.patterns.push_back("*.*");
      out.push_back(std::move(f));
    }
    if (i >= filter.size()) break;
    start = i + 1;
  }
  return out;
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
  std::string p = detail::Upper(pattern), n = detail::Upper(name);
  // "*.*" matches every name, with or without a dot, as on Windows.
  if (p == "*.*" || p == "*") return true;
  // Iterative glob with backtracking over '*'.
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  // On a mismatch the latest '*' takes one more byte of the name and matching resumes after it;
  // star is its position, mark the end of what it has taken. For "*.BMP" against "A.B.BMP", the
  // try at the first dot fails at 'M', and the retries reach the second dot, where the rest
  // matches.
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up, so the pattern matches only if nothing but '*' was left of it.
  return pi == p.size();
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  // Only '\' and a drive's colon divide the path; '/' does not, so callers normalise with
  // ResolveDialogPath first.
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (vplat::IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || (c == ':' && i == 1 && vplat::StartsWithDrive(path))) last = i;
  }
  if (last == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    dir = path.substr(0, path[last] == ':' ? last + 1 : last);
    // A bare drive becomes its root, so "C:\a.bmp" splits into "C:\" and "a.bmp". Likewise
    // "\a.bmp" gives "\" below, which keeps it distinct from a name without a folder.
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    if (dir.empty()) dir = "\\";
    name = path.substr(last + 1);
  }
}

std::string ResolveDialogPath(const std::string& dir, const std::string& typed) {
  // With an empty dir the text is normalised but not joined, which RunFileDialog uses to tell
  // whether the initial name carries a folder.
  const std::string whole = IsAbsolute(typed) || dir.empty() ? typed : Join(dir, typed);
  // The components, split at '\' and '/' outside double-byte characters.
  std::vector<std::string> parts;
  std::string cur;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (vplat::IsLeadByte(c) && i + 1 < whole.size()) {
      // Double-byte characters are copied as a pair so that a trail byte of 0x5C does not split a
      // component.
      cur += c;
      cur += whole[++i];
      continue;
    }
    if (c == '\\' || c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  // What stays above every "..": the root ("" before a leading separator)
  // or a drive ("C:").
  std::string head;
  std::size_t first = 0;
  bool rooted = false;
  // "\home" splits into "" and "home". The size check keeps an empty path, which is a single empty
  // part, from being taken for the root.
  if (parts.size() > 1 && parts[0].empty()) {
    rooted = true;
    first = 1;
  } else if (vplat::StartsWithDrive(parts[0])) {
    head = parts[0];
    // "C:\x" has a part after the drive and is rooted; "C:" alone is not and comes out unchanged.
    rooted = parts.size() > 1;
    first = 1;
  }
  std::vector<std::string> kept;
  for (std::size_t i = first; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      // ".." removes the component before it, except another "..", so "..\..\a" keeps both. At a
      // root with nothing left to remove it is dropped.
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!rooted) kept.push_back(p);  // a relative path may climb above its start
      continue;
    }
    kept.push_back(p);
  }
  std::string out = head;
  if (rooted) out += '\\';
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  return out;
}

namespace {

BOOL RunFileDialog(OPENFILENAMEA& ofn, bool save) {
  auto& fs = DialogFiles();
  std::string dir, name;
  SplitPath(ResolveDialogPath("", ofn.lpstrFile), dir, name);
  // The initial folder is used only when the initial name brings none of its own.
  if (!ofn.lpstrInitialDir.empty() && dir.empty()) dir = ofn.lpstrInitialDir;
  if (dir.empty()) dir = fs.currentDir();
  else if (!IsAbsolute(dir)) dir = ResolveDialogPath(fs.currentDir(), dir);
  UiRecord rec;
  rec.kind = save ? "save" : "open";
  rec.fields["owner"] = std::to_string(ofn.hwndOwner);
  rec.fields["title"] = ofn.lpstrTitle;
  rec.fields["filter"] = ofn.lpstrFilter;
  rec.fields["filterindex"] = std::to_string(ofn.nFilterIndex);
  rec.fields["dir"] = dir;
  rec.fields["name"] = name;
  rec.fields["flags"] = std::to_string(ofn.Flags);
  AnswerKind kind = save ? AnswerKind::SaveFile : AnswerKind::OpenFile;
  std::string refused;
  // Each refusal goes round again for the next scripted answer, until one is accepted, one
  // cancels, or none is left.
  for (;;) {
    auto a = TakeAnswer(kind);
    if (!a) {
      if (!Unattended() && Runners().fileDialog) {
        // The runner works on a copy, so cancelling leaves the caller's structure untouched. Only
        // the chosen path is copied back, without the checks made on scripted answers below.
        OPENFILENAMEA work = ofn;
        work.lpstrInitialDir = dir;
        work.lpstrFile = name;
        bool ok = Runners().fileDialog(work, save);
        rec.fields["answer"] = ok ? work.lpstrFile : "";
        LogUi(std::move(rec));
        if (ok) ofn.lpstrFile = work.lpstrFile;
        return ok ? TRUE : FALSE;
      }
      break;
    }
    rec.fields["scripted"] = "1";
    if (a->cancel) break;
    std::string path = ResolveDialogPath(dir, a->text);
    if (a->lossy) {
      // The name cannot be kept as given: it is refused, never changed.
      MessageBoxA(ofn.hwndOwner, UnspellableNameText(path), ofn.lpstrTitle, MB_OK | MB_ICONEXCLAMATION);
      refused += (refused.empty() ? "" : ";") + path;
      continue;
    }
    std::string pdir, pname;
    SplitPath(path, pdir, pname);
    bool dirOk = pdir.empty() || fs.dirExists(pdir);
    // A path without a file name, such as the root, is refused whatever the flags. A missing
    // folder is refused only under the two must-exist flags. Neither case shows a message.
    if (pname.empty() || (!dirOk && (ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)))) {
      refused += (refused.empty() ? "" : ";") + path;
      continue;
    }
    if (!save && (ofn.Flags & OFN_FILEMUSTEXIST) && !fs.fileExists(path)) {
      MessageBoxA(ofn.hwndOwner,
                  pname + "\r\n" + vplat::Utf8ToCp932("ファイルが見つかりません。\r\nファイル名を確認して再実行してください。"),
                  ofn.lpstrTitle, MB_OK | MB_ICONEXCLAMATION);
      refused += (refused.empty() ? "" : ";") + path;
      continue;
    }
    if (save && (ofn.Flags & OFN_OVERWRITEPROMPT) && fs.fileExists(path)) {
      int r = MessageBoxA(ofn.hwndOwner, path + vplat::Utf8ToCp932(" は既に存在します。\r\n上書きしますか?"),
                          ofn.lpstrTitle, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
      // Anything but Yes refuses the path. No is the default button, so an unanswered question
      // never accepts an overwrite.
      if (r != IDYES) {
        refused += (refused.empty() ? "" : ";") + path;
        continue;
      }
    }
    // For scripted answers this is the first write to the caller's structure, so a refused or
    // cancelled dialog leaves lpstrFile as it was.
    ofn.lpstrFile = path;
    if (!refused.empty()) rec.fields["refused"] = refused;
    rec.fields["answer"] = path;
    LogUi(std::move(rec));
    return TRUE;
  }
  if (!refused.empty()) rec.fields["refused"] = refused;
  rec.fields["answer"] = "";
  LogUi(std::move(rec));
  return FALSE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA& ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA& ofn) { return RunFileDialog(ofn, true); }

std::array<COLORREF, 16>& CustomColors() {
  static std::array<COLORREF, 16> c = [] {
    std::array<COLORREF, 16> a;
    a.fill(0xFFFFFF);
    return a;
  }();
  return c;
}

BOOL ChooseColorA(CHOOSECOLORA& cc) {
  // Without CC_RGBINIT the caller's rgbResult is ignored and the dialog starts from black.
  COLORREF initial = (cc.Flags & CC_RGBINIT) ? cc.rgbResult : 0;
  UiRecord rec;
  rec.kind = "color";
  rec.fields["owner"] = std::to_string(cc.hwndOwner);
  rec.fields["initial"] = Hex(initial);
  rec.fields["flags"] = std::to_string(cc.Flags);
  BOOL ok = FALSE;
  if (auto a = TakeAnswer(AnswerKind::Color)) {
    rec.fields["scripted"] = "1";
    if (!a->cancel) {
      cc.rgbResult = a->color & 0xFFFFFF;
      ok = TRUE;
    }
  } else if (!Unattended() && Runners().colorDialog) {
    // The copy protects rgbResult when the dialog is cancelled. lpCustColors is a pointer, so
    // changes to the custom colours reach the shared array either way.
    CHOOSECOLORA work = cc;
    work.rgbResult = initial;
    if (!work.lpCustColors) work.lpCustColors = CustomColors().data();
    if (Runners().colorDialog(work)) {
      cc.rgbResult = work.rgbResult & 0xFFFFFF;
      ok = TRUE;
    }
  }
  rec.fields["answer"] = ok ? Hex(cc.rgbResult) : "";
  LogUi(std::move(rec));
  return ok;
}

BOOL ChooseFontA(CHOOSEFONTA& cf) {
  if (!cf.lpLogFont) detail::RaiseError(5);
  vplat::LOGFONTA& lf = *cf.lpLogFont;
  UiRecord rec;
  rec.kind = "font";
  rec.fields["owner"] = std::to_string(cf.hwndOwner);
  rec.fields["flags"] = std::to_string(cf.Flags);
  if (cf.Flags & CF_INITTOLOGFONTSTRUCT) {
    // strnlen bounds the read, since a face name filling the whole array has no terminator.
    rec.fields["face"] = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    rec.fields["height"] = std::to_string(lf.lfHeight);
    rec.fields["weight"] = std::to_string(lf.lfWeight);
    rec.fields["italic"] = std::to_string(lf.lfItalic);
  }
  BOOL ok = FALSE;
  if (auto a = TakeAnswer(AnswerKind::Font)) {
    rec.fields["scripted"] = "1";
    // An answer without a face name counts as cancelled.
    if (!a->cancel && !a->font.face.empty()) {
      const FontAnswer& f = a->font;
      // Clearing first and copying at most one byte less than the array keeps the name terminated;
      // longer names are cut.
      std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
      std::memcpy(lf.lfFaceName, f.face.data(), std::min<size_t>(f.face.size(), sizeof lf.lfFaceName - 1));
      // An explicit height wins over a point size, and with neither the old height stays. Points
      // convert at 96 pixels per inch, 360 being half the divisor for rounding: 90 (9 points)
      // gives 9000 / 720, so -12. Negative means character height rather than cell height.
      if (f.height) lf.lfHeight = f.height;
      else if (f.pointSize10) lf.lfHeight = -(f.pointSize10 * 96 + 360) / 720;
      lf.lfWeight = f.weight;
      lf.lfItalic = f.italic;
      lf.lfUnderline = f.underline;
      lf.lfStrikeOut = f.strikeOut;
      lf.lfCharSet = static_cast<BYTE>(f.charSet);
      ok = TRUE;
    }
  } else if (!Unattended() && Runners().fontDialog) {
    // Unlike the colour dialog, the runner gets the caller's own structure, so whatever it writes
    // remains even if it returns false.
    ok = Runners().fontDialog(cf) ? TRUE : FALSE;
  }
  if (ok) {
    int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    // Adding 48, half of 96, rounds to nearest: a height of -12 gives 8688 / 96 = 90, or 9 points.
    cf.iPointSize = (h * 720 + 48) / 96;  // tenths of a point at 96 pixels per inch
  }
  rec.fields["answer"] = ok ? std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName)) : "";
  LogUi(std::move(rec));
  return ok;
}

std::vector<std::string> FontFaces() {
  std::vector<std::string> out;
  auto add = [&](const std::string& f) {
    if (f.empty()) return;
    // The first spelling wins and order is kept, so a name from fonts.conf hides an installed one
    // differing only in letter case.
    for (const auto& o : out)
      if (detail::EqualNoCase(o, f)) return;
    out.push_back(f);
  };
  // The program's own face names, as fonts.conf maps them.
  std::ifstream conf(std::filesystem::path(ResourceDir()) / "fonts.conf");
  std::string line;
  // This is a plain text search, not XML parsing: a face is found only when both tags stand on one
  // line exactly as written here, and only the first on each line. A missing file simply adds
  // none.
  const std::string open = "<test name=\"family\"><string>", close = "</string>";
  while (std::getline(conf, line)) {
    size_t a = line.find(open);
    if (a == std::string::npos) continue;
    a += open.size();
    size_t b = line.find(close, a);
    if (b != std::string::npos) add(vplat::Utf8ToCp932(line.substr(a, b - a)));
  }
  std::vector<std::string> installed;
  // A configuration of its own, released afterwards, so that listing leaves
  // nothing behind.
  if (FcConfig* cfg = FcInitLoadConfigAndFonts()) {
    // An empty pattern matches every font, and the object set limits the result to family names.
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(cfg, pat, os);
    for (int i = 0; fs && i < fs->nfont; ++i) {
      // The string belongs to the font set, so it is converted and stored before the set is
      // destroyed.
      FcChar8* fam = nullptr;
      if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
        installed.push_back(vplat::Utf8ToCp932(reinterpret_cast<const char*>(fam)));
    }
    if (fs) FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    FcConfigDestroy(cfg);
  }
  // Only installed families are sorted; the fonts.conf names stay ahead of them in file order.
  std::sort(installed.begin(), installed.end());
  for (const auto& f : installed) add(f);
  return out;
}

DialogFileSystem& DialogFiles() {
  static DialogFileSystem f = DefaultFiles();
  return f;
}

ModalRunners& Runners() {
  // The members start as empty std::functions, which test false; callers rely on this to skip a
  // runner that is not installed.
  static ModalRunners r;
  return r;
}

}  // namespace vforms
