// Memory of a whole picture (a decoded picture, a window's image, an element
// list of one): asked of the kernel so that it is touched as few times as
// the work needs.
//
// - In large pages where the kernel offers them (AdviseLargePages): such a
//   buffer is touched once from end to end, and a 2 MB page costs the kernel
//   one fault where 4 KB pages cost 512.
// - Mapped from a memory file of its own (MapFileBuffer), so that a copy of
//   it can be the same pages mapped again, each copied only once either side
//   writes it (ShareFileBuffer).
#pragma once
#include <cstddef>

namespace vplat {

// Buffers of at least this many bytes are worth either.
inline constexpr std::size_t kLargePageBufferBytes = std::size_t{4} << 20;

// Asks that the whole 2 MB pages inside [p, p + bytes) be given as large
// pages when they are first touched. Nothing for a smaller buffer, and
// nothing where the kernel has no such pages; the memory is the same either
// way, so the call can never fail the caller.
void AdviseLargePages(void* p, std::size_t bytes);

// A zero-filled buffer of `bytes` (at least kLargePageBufferBytes) mapped
// from a memory file of its own, which it is the one writer of; nullptr when
// it cannot be had (the caller takes ordinary memory), also once 64 such
// files are open, so that the program's own files always get descriptors.
void* MapFileBuffer(std::size_t bytes);
// Whether p is the start of a buffer MapFileBuffer or ShareFileBuffer gave.
bool IsFileBuffer(const void* p);
// Gives a file buffer back.
void UnmapFileBuffer(void* p);
// A new file buffer holding p's bytes that shares p's pages: from now on p
// and the copy are private mappings of the file, each writing pages of its
// own. nullptr, with p as it was, when p is not its file's one writer any
// more (a copy was made of it before) or there is no room for the mappings.
void* ShareFileBuffer(void* p);

}  // namespace vplat
