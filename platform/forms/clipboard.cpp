#include "platform/forms/clipboard.h"

#include <algorithm>

#include "platform/desktop/backend.h"
#include "platform/gdi/gdi32.h"

namespace vforms {

namespace {

struct Entry {
  UINT format;
  HANDLE handle = 0;
  std::string text;
};

struct ClipState {
  bool open = false;
  HWND opener = 0;
  HWND owner = 0;
  bool busy = false;
  bool changed = false;  // contents changed since the open
  std::vector<Entry> entries;  // in the order they were set
  // A bitmap the clipboard lets go of is deleted (it belongs to the clipboard).
  std::function<void(HANDLE)> release = [](HANDLE h) { vplat::DeleteObject(h); };
  std::function<void(const std::string&)> publish;
  std::function<bool(std::string&)> fetch;
  bool hooksSet = false;
  std::string lastSystem;
};

ClipState& S() {
  static ClipState s;
  return s;
}

Entry* Placed(UINT f) {
  for (auto& e : S().entries)
    if (e.format == f) return &e;
  return nullptr;
}

bool IsText(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT; }

void DropAll() {
  auto& s = S();
  for (auto& e : s.entries)
    if (e.format == CF_BITMAP && e.handle && s.release) s.release(e.handle);
  s.entries.clear();
}

// The full enumeration order: placed formats, then synthesized ones.
std::vector<UINT> Formats() {
  std::vector<UINT> out;
  bool text = false, bitmap = false;
  for (const auto& e : S().entries) {
    out.push_back(e.format);
    text |= IsText(e.format);
    bitmap |= e.format == CF_BITMAP;
  }
  auto add = [&](UINT f) {
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  };
  if (text) {
    add(CF_LOCALE);
    add(CF_UNICODETEXT);
    add(Placed(CF_TEXT) ? CF_OEMTEXT : CF_TEXT);
  }
  if (bitmap) {
    add(CF_DIB);
    add(CF_DIBV5);
  }
  return out;
}

// Takes in text that the system clipboard got from other programs.
// The new entry is made before the old ones go, so that a text without the
// memory to take in leaves the clipboard as it was.
void SyncIn() {
  auto& s = S();
  std::string t;
  if (s.fetch && s.fetch(t)) {
    std::vector<Entry> taken;
    taken.push_back({CF_TEXT, 0, std::move(t)});
    DropAll();
    s.entries.swap(taken);
    s.owner = 0;
  }
}

}  // namespace

// Without hooks of its own the clipboard follows the back end's system
// clipboard (the real one under SDL, a stored text when headless).
void DefaultHooks() {
  auto& s = S();
  if (s.hooksSet) return;
  s.hooksSet = true;
  s.publish = [](const std::string& t) {
    S().lastSystem = t;
    vplat::SetSystemClipboardText(t);
  };
  s.fetch = [](std::string& t) {
    std::string cur;
    if (!vplat::GetSystemClipboardText(cur) || cur == S().lastSystem) return false;
    S().lastSystem = cur;
    t = cur;
    return true;
  };
}

BOOL OpenClipboard(HWND owner) {
  DefaultHooks();
  auto& s = S();
  if (s.busy) return FALSE;
  if (s.open) return s.opener == owner ? TRUE : FALSE;
  // Taking in the system's text comes first: an open that fails for memory
  // leaves the clipboard closed.
  SyncIn();
  s.open = true;
  s.opener = owner;
  s.changed = false;
  return TRUE;
}

BOOL CloseClipboard() {
  auto& s = S();
  if (!s.open) return FALSE;
  const bool changed = s.changed;
  // Closed first: a hand-over to the system that fails for memory leaves the
  // clipboard closed, holding what was put on it.
  s.open = false;
  s.opener = 0;
  s.changed = false;
  if (changed && s.publish) {
    const Entry* e = Placed(CF_TEXT);
    if (e == nullptr) e = Placed(CF_OEMTEXT);
    s.publish(e != nullptr ? e->text : std::string());
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& s = S();
  if (!s.open) return FALSE;
  DropAll();
  s.owner = s.opener;
  s.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& s = S();
  if (!s.open || format != CF_BITMAP || data == 0) return 0;
  if (Entry* e = Placed(format)) {
    if (e->handle && e->handle != data && s.release) s.release(e->handle);
    e->handle = data;
  } else {
    s.entries.push_back({format, data, {}});
  }
  s.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto& s = S();
  if (!s.open) return 0;
  if (format == CF_BITMAP)
    if (Entry* e = Placed(CF_BITMAP)) return e->handle;
  return 0;
}

BOOL SetClipboardText(UINT format, const std::string& text) {
  auto& s = S();
  if (!s.open || !IsText(format)) return FALSE;
  if (Entry* e = Placed(format)) e->text = text;
  else s.entries.push_back({format, 0, text});
  s.changed = true;
  return TRUE;
}

bool GetClipboardText(UINT format, std::string& text) {
  auto& s = S();
  text.clear();
  if (!s.open || !IsText(format)) return false;
  if (Entry* e = Placed(format)) {
    text = e->text;
    return true;
  }
  // The program's ANSI and OEM code pages are both 932: the same bytes.
  if (Entry* e = Placed(format == CF_TEXT ? CF_OEMTEXT : CF_TEXT)) {
    text = e->text;
    return true;
  }
  return false;
}

UINT EnumClipboardFormats(UINT format) {
  if (!S().open) return 0;
  auto f = Formats();
  if (format == 0) return f.empty() ? 0 : f[0];
  auto it = std::find(f.begin(), f.end(), format);
  if (it == f.end() || ++it == f.end()) return 0;
  return *it;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto f = Formats();
  return std::find(f.begin(), f.end(), format) != f.end() ? TRUE : FALSE;
}

HWND GetClipboardOwner() { return S().owner; }
HWND GetOpenClipboardWindow() { return S().open ? S().opener : 0; }

void PutClipboardText(const std::string& text) {
  // The entry and the room for it are had before the old contents go: a text
  // without the memory for it leaves the clipboard as it was.
  auto& s = S();
  Entry entry{CF_TEXT, 0, text};
  s.entries.reserve(s.entries.size() + 1);
  if (!OpenClipboard(0)) return;
  EmptyClipboard();
  s.entries.push_back(std::move(entry));
  s.changed = true;
  CloseClipboard();
}

std::string ClipboardText() {
  std::string t;
  bool wasOpen = S().open;
  if (!wasOpen && !OpenClipboard(0)) return t;
  if (!GetClipboardText(CF_TEXT, t)) GetClipboardText(CF_OEMTEXT, t);
  if (!wasOpen) CloseClipboard();
  return t;
}

void SetClipboardBusy(bool busy) { S().busy = busy; }

void ResetClipboard() {
  auto& s = S();
  DropAll();
  s.open = false;
  s.opener = 0;
  s.owner = 0;
  s.busy = false;
  s.changed = false;
}

void SetClipboardBitmapRelease(std::function<void(HANDLE)> release) { S().release = std::move(release); }

void SetSystemClipboardSync(std::function<void(const std::string&)> publish,
                            std::function<bool(std::string&)> fetch) {
  S().publish = std::move(publish);
  S().fetch = std::move(fetch);
  S().hooksSet = true;
}

}  // namespace vforms
