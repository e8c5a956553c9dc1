#include "editing/keep.h"

#include <cstring>
#include <new>

#include "editing/properties.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"

namespace velmora::editing {

namespace {

vforms::Form* WindowForm(int n) {
  if (n < kFirstFontWin || n >= kFontWinLimit) return nullptr;
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  return f != nullptr && f->Exists() ? f : nullptr;
}

}  // namespace

WindowBefore::WindowBefore(int n) : n_(n), rec_(WinRec.at(static_cast<std::size_t>(n))) {
  const std::uint8_t* list = ListBytesOf(rec_, 1);
  ForEachElement(n, 1, [&](std::uint8_t* e, const ElementHeader& h) {
    const std::size_t keep = h.Type == kTypeText ? kTextElementLength : kElementHeaderBytes;
    at_.push_back(static_cast<std::size_t>(e - list));
    bytes_.insert(bytes_.end(), e, e + keep);
  });
  if (vforms::Form* f = WindowForm(n)) {
    place_ = RECT{f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()};
    placed_ = true;
    above_ = vplat::GetWindow(FormHwnd.at(static_cast<std::size_t>(n)), vplat::GW_HWNDPREV);
  }
}

void WindowBefore::Restore() const {
  FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(n_));
  rec = rec_;
  std::uint8_t* list = ListBytesOf(rec, 1);
  if (list == nullptr) return;
  std::size_t from = 0;
  for (std::size_t i = 0; i < at_.size(); ++i) {
    const ElementHeader h = ReadHeaderBytes(bytes_.data() + from);
    const std::size_t keep = h.Type == kTypeText ? kTextElementLength : kElementHeaderBytes;
    std::memcpy(list + at_[i], bytes_.data() + from, keep);
    from += keep;
  }
}

void WindowBefore::PutBack(bool redraw) const {
  Restore();
  vforms::Form* f = WindowForm(n_);
  if (f == nullptr) return;
  const HWND h = FormHwnd.at(static_cast<std::size_t>(n_));
  if (redraw) {
    const std::int16_t current = CurWin;
    CurWin = static_cast<std::int16_t>(n_);
    try {
      if (RenderAtCurrentSize()) ShowFontWindowBitmap();
    } catch (const std::bad_alloc&) {
      // Not the memory to draw it again either: the record is right, and the
      // next drawing of the window shows it.
    }
    ReleaseDrawing();
    CurWin = current;
  }
  if (placed_ && h != 0 &&
      (f->Left() != place_.left || f->Top() != place_.top || f->Width() != place_.right - place_.left ||
       f->Height() != place_.bottom - place_.top))
    vplat::MoveWindow(h, place_.left, place_.top, place_.right - place_.left, place_.bottom - place_.top, TRUE);
  // A showing raises the window: it goes back under the one it was under.
  if (h != 0 && above_ != 0 && vplat::IsWindow(above_) && vplat::GetWindow(h, vplat::GW_HWNDPREV) != above_)
    vplat::SetWindowPos(h, above_, 0, 0, 0, 0, vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
}

bool RenderAtCurrentSize() {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  const WindowState& initial = rec.States[0];
  const WindowState& current = rec.States[1];
  // A window whose initial content size is unknown is drawn at its own size.
  ScaleX = initial.ContentW != 0 ? static_cast<float>(current.ContentW) / static_cast<float>(initial.ContentW) : 1.0f;
  ScaleY = initial.ContentH != 0 ? static_cast<float>(current.ContentH) / static_cast<float>(initial.ContentH) : 1.0f;
  struct OwnColours {
    OwnColours() { UseWinColors = 1; }
    ~OwnColours() { UseWinColors = 0; }
  } colours;
  return RenderFontWindow();
}

void KeepingWindow(const std::function<void()>& change, bool drawsInWindow) {
  const WindowBefore before(CurWin);
  const std::uint32_t shows = FontWindowShows;
  // The window's picture is kept as the showing of a new one begins (at once
  // for a drag, which draws into the window), so that it can be put back.
  struct Keeping {
    Keeping(int n, bool now) { KeepShownPicture(n, now); }
    ~Keeping() { KeepShownPicture(0); }
  } keeping(CurWin, drawsInWindow);
  try {
    change();
  } catch (const std::bad_alloc&) {
    ReleaseDrawing();
    const bool shown = drawsInWindow || FontWindowShows != shows;
    before.Restore();
    // Its own picture again; drawn anew from its list only where that was
    // not kept.
    const bool pictured = shown && PutBackShownPicture();
    before.PutBack(shown && !pictured);
    CurWin = static_cast<std::int16_t>(before.Window());
    throw;
  }
}

}  // namespace velmora::editing
