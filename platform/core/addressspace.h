// The process's address space: how much more of it can be had, for a
// program that must know before it starts whether it has room to run.
#pragma once
#include <cstdint>

namespace vplat {

// Whether `bytes` more of address space can be had now: a mapping of that
// size, with no access and no memory behind it, is made and let go at once.
// It counts against the process's limit (RLIMIT_AS) as any allocation does.
bool AddressSpaceFree(std::uint64_t bytes);

// What the process's limit on its address space (RLIMIT_AS) still leaves,
// in bytes: the limit less what the process holds now; UINT64_MAX without
// a limit.
std::uint64_t AddressSpaceLeft();

}  // namespace vplat
