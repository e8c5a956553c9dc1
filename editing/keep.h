// Commands on an existing font window that cannot get the memory they need
// leave the window as it was.
//
//   KeepingWindow([] { ...change CurWin's list, render, show... });
//
// The failure itself goes on to the guard of the place that dispatched the
// command (RunRefusingForMemory, ground/refusal.h), which tells the user.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ground/font_records.h"
#include "platform/core/wintypes.h"

namespace velmora::editing {

// What a command may change of window n, had before it: its record (the
// bold flag, the states, the line width last computed), in its current list
// each element's header and a character's payload (an image's pixels are
// changed by no command), and its place and size on the main form.
class WindowBefore {
 public:
  explicit WindowBefore(int n);
  int Window() const { return n_; }
  // The record and the current list as they were.
  void Restore() const;
  // Restore, and the window where it stood, at its size and place in the
  // stacking, drawn again from the restored list when `redraw` (what it
  // shows had begun to change).
  // Allocates only for the drawing, which is given up where the memory for
  // it is not there either.
  void PutBack(bool redraw) const;

 private:
  int n_;
  FontWindowRecord rec_;
  std::vector<std::size_t> at_;      // where each element starts in the list
  std::vector<std::uint8_t> bytes_;  // what it held there, element after element
  RECT place_{};                     // outer rectangle, main-form client coordinates
  bool placed_ = false;
  HWND above_ = 0;                   // the window just above it in the stacking
};

// Draws window CurWin again from its current list at the factors of its
// current content size over its initial one, in its own colours: false when
// nothing was drawn (the picture then stays as it is).
bool RenderAtCurrentSize();

// Runs `change` on window CurWin. When it runs out of memory, what the
// drawing holds is released, the window is put back as it was (drawn again
// where the change had begun to show, always when `drawsInWindow`: a drag
// draws straight into it) and the std::bad_alloc goes on.
void KeepingWindow(const std::function<void()>& change, bool drawsInWindow = false);

}  // namespace velmora::editing
