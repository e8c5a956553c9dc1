// Memory as large as a picture (an element list of one) mapped from a
// memory file of its own, so that a copy of it can be the same pages mapped
// again, each copied only once either side writes it: the second list of a
// picture's window takes no memory of its own until the window is edited.
#pragma once
#include <cstddef>

namespace vplat {

// Buffers of at least this many bytes are made so.
inline constexpr std::size_t kFileBufferBytes = std::size_t{4} << 20;

// A zero-filled buffer of `bytes` (at least kFileBufferBytes) mapped from a
// memory file of its own, which it is the one writer of; nullptr when it
// cannot be had (the caller takes ordinary memory), also once 64 such files
// are open, so that the program's own files always get descriptors.
void* MapFileBuffer(std::size_t bytes);
// Gives a buffer of MapFileBuffer or ShareFileBuffer back.
void UnmapFileBuffer(void* p);
// A new file buffer holding p's bytes that shares p's pages: from now on p
// and the copy are private mappings of the file, each writing pages of its
// own. nullptr, with p as it was, when p is not its file's one writer any
// more (a copy was made of it before) or there is no room for the mappings.
void* ShareFileBuffer(void* p);

}  // namespace vplat
