// Memory as large as a picture (a decoded picture, an element list of one)
// mapped from a memory file of its own:
// - so that a copy of it can be the same pages mapped again, each copied
//   only once either side writes it: the second list of a picture's window
//   takes no memory of its own until the window is edited;
// - so that one given back while a KeepSpareBuffer lives is taken again by
//   the next buffer of its size instead of new memory: the decoded picture,
//   given back once its work BMP is written, becomes the window's first list
//   of it.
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
// Whether p is the start of a buffer of MapFileBuffer or ShareFileBuffer.
bool IsFileBuffer(const void* p);
// Gives such a buffer back: unmapped, or kept as the spare while a
// KeepSpareBuffer lives (the spare kept before is unmapped).
void UnmapFileBuffer(void* p);
// A new file buffer holding p's bytes that shares p's pages: from now on p
// and the copy are private mappings of the file, each writing pages of its
// own. nullptr, with p as it was, when p is not its file's one writer any
// more (a copy was made of it before) or there is no room for the mappings.
void* ShareFileBuffer(void* p);

// Takes the pages of [p, p + n) that lie in a file buffer sharing its memory
// file with another (ShareFileBuffer) and that hold the file's own bytes
// (pages the buffer reads from the file, never having written them since the
// sharing) out of the process's page tables; the bytes stay in the file and
// the pages come back when next read. Pages the buffer wrote itself stay as
// they are; a buffer that is its file's one writer, and memory that is no
// file buffer, are left alone. For a read that passes once over a list whose
// pages another list maps too (a save's read of a picture window's second
// list), so that the process does not hold the same pages twice.
void ForgetFilePages(const void* p, std::size_t n);

// While one lives, the last buffer given back that is still its file's one
// writer is kept for the next MapFileBuffer of its size (within 64 KB), which
// gets it zero-filled; the last one to end unmaps a spare left untaken.
class KeepSpareBuffer {
 public:
  KeepSpareBuffer();
  ~KeepSpareBuffer();
  KeepSpareBuffer(const KeepSpareBuffer&) = delete;
  KeepSpareBuffer& operator=(const KeepSpareBuffer&) = delete;
};

// A test's hand in the memory the program asks for: a probe, when one is
// set, is asked with the size before new memory is made for a file buffer
// or a heap block (kernel32.h); when it answers false that allocation fails
// as it does when the system has no memory left. The program sets none and
// pays only the look at the empty probe.
using AllocationProbe = bool (*)(std::size_t bytes);
void SetAllocationProbe(AllocationProbe probe);
// True when no probe is set or the probe lets an allocation of `bytes` be.
bool AllocationAllowed(std::size_t bytes);

}  // namespace vplat
