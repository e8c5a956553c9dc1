// An element list in storage of a window's own: the private heap holding one
// zero-filled block that each state slot of a font-window record points to.
// Opening, the bitmap windows and composing all keep their lists this way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ground/font_records.h"

namespace velmora::files {

// Puts a copy of `n` bytes into new storage of list slot `slot` (0 or 1) of
// rec: a private heap of that size holding one zero-filled block (left zero
// when `bytes` is null, for the caller to fill). False (the slot without
// storage) when it cannot be had or n is 0 or above 2^31 - 1.
bool AllocElementHeap(FontWindowRecord& rec, int slot, const std::uint8_t* bytes, std::size_t n);

// Puts into new storage of list slot `slot` a byte copy of slot `from`'s
// list of `n` bytes (the whole of its block), as AllocElementHeap would with
// those bytes; a large list and its copy share their memory until either is
// written. False (the slot without storage) when `from` has no list of that
// size or the storage cannot be had.
bool CopyElementHeap(FontWindowRecord& rec, int slot, int from, std::size_t n);

}  // namespace velmora::files
