// Kernel services in the shape of Windows' KERNEL32: private heaps in a 32-bit
// address space of the layer's own, bounds-checked memory copies, files and
// file mapping, SearchPathA, run-time libraries and Beep.
//
// Addresses. HeapAlloc and MapViewOfFile return 32-bit addresses (DWORD), not
// host pointers; records that the program writes to files can hold them.
// RtlMoveMemory copies between such addresses and host memory. Every access is
// checked: the whole range must lie inside one live allocation or view, or the
// copy raises run-time error 9 and writes nothing. Address 0 is never valid.
//
// Handles (heaps, files, mappings, modules) are 32-bit numbers from one pool;
// a stale or foreign handle makes the call fail as Windows would (FALSE, 0 or
// INVALID_HANDLE_VALUE, with GetLastError set).
#pragma once
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "platform/core/errors.h"
#include "platform/core/wintypes.h"

// --- Constants (Windows' values) ---
constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILE_INVALID = 1006;

namespace vplat {

DWORD GetLastError();
void SetLastError(DWORD code);

// --- Private heaps ---
// maxSize 0: the heap grows as needed; otherwise the blocks of the heap may
// total at most maxSize bytes. Blocks are always zero-filled (with or without
// HEAP_ZERO_MEMORY), so nothing depends on leftover bytes. Where the memory
// for the kernel's own bookkeeping of a block, file, mapping, view or library
// cannot be had, the call throws std::bad_alloc with nothing made or changed.
HANDLE HeapCreate(DWORD options, DWORD initialSize, DWORD maxSize);
// The address of a new block of exactly `bytes` bytes, or 0 when the heap is
// unknown or full (with HEAP_GENERATE_EXCEPTIONS: run-time error 7 instead).
DWORD HeapAlloc(HANDLE heap, DWORD flags, DWORD bytes);
// A new block of `heap` holding a copy of the live heap block `source` (of
// any heap), as HeapAlloc and a copy of its bytes would give; a large block
// and its copy share their pages until either writes to them. 0 when the
// heap is unknown or full, `source` is no heap block, or there is no memory.
DWORD HeapAllocCopy(HANDLE heap, DWORD source);
// FALSE when `address` is not a live block of this heap.
BOOL HeapFree(HANDLE heap, DWORD flags, DWORD address);
// Frees every block of the heap; FALSE for an unknown heap.
BOOL HeapDestroy(HANDLE heap);

// --- Memory copies (memmove semantics; length 0 copies nothing, checks nothing) ---
// `line` is the caller's source line, reported with a run-time error.
void RtlMoveMemory(DWORD dest, DWORD src, DWORD length, int line = __builtin_LINE());
void RtlMoveMemory(void* dest, DWORD src, DWORD length, int line = __builtin_LINE());
void RtlMoveMemory(DWORD dest, const void* src, DWORD length, int line = __builtin_LINE());

// Host pointer to `length` bytes at `address`, checked as above (error 9). Valid
// until the block is freed or the view unmapped; prefer the copies.
BYTE* MemoryAt(DWORD address, DWORD length, int line = __builtin_LINE());
// True when [address, address + length) lies inside one live block or view.
bool IsValidRange(DWORD address, DWORD length);

// Typed access to the address space (T trivially copyable, read and written
// byte for byte, little-endian as in the records).
template <class T>
T Peek(DWORD address, int line = __builtin_LINE()) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, MemoryAt(address, sizeof(T), line), sizeof(T));
  return v;
}
template <class T>
void Poke(DWORD address, const T& v, int line = __builtin_LINE()) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(MemoryAt(address, sizeof(T), line), &v, sizeof(T));
}

// --- Files and file mapping ---
// Names are CP932 (paths.h). Share modes are accepted and not enforced.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
BOOL DeleteFileA(const char* fileName);
// A file handle that takes over the open descriptor `fd` (read and write
// access when `write`), as CreateFileA's would: CloseHandle closes it. For a
// file made by vplat::CreateWorkFile (fileio.h). INVALID_HANDLE_VALUE for a
// descriptor below 0; the descriptor is closed when the table has not the
// memory for the handle (std::bad_alloc goes on).
HANDLE FileHandleOfDescriptor(int fd, bool write);
// A mapping of maxSizeLow bytes (0: the file's size; an empty file then fails
// with ERROR_FILE_INVALID). A PAGE_READWRITE mapping larger than the file
// lengthens the file. Names are ignored (no sharing between processes).
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, const char* name);
// The address of a view of `bytes` bytes from offset (0: to the end of the
// mapping), or 0. Writes through a view reach the file.
DWORD MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                    DWORD bytes);
BOOL FlushViewOfFile(DWORD baseAddress, DWORD bytes);
BOOL UnmapViewOfFile(DWORD baseAddress);
// Closes a file, mapping or module handle. A mapping's views stay valid
// until unmapped, as on Windows.
BOOL CloseHandle(HANDLE handle);

// Looks for fileName (+ extension when it has none) in the ";"-separated CP932
// directories of `path`, or, when path is null, in the program directory and
// then the current directory. A name ending in ".exe" is also found as the
// program's executable without that extension. Writes the full CP932 path
// with "\" separators ("\opt\v\bin\Velmora.exe") and returns its length; when
// the buffer is too small, returns the size needed (with the NUL) and writes
// nothing; 0 when not found. *filePart (if given) points at the name.
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart);

// --- Run-time libraries ---
// The name ("imgctl", "Norvel.dll", ...) is reduced to its base name in lower
// case without extension and looked up in libraries.conf of the program
// directory ("imgctl = libpicconv.so"); otherwise the file is lib<name>.so.
// Only the program directory is searched. A missing library raises run-time
// error 5. Loading a library again returns the same handle (counted).
HMODULE LoadLibraryA(const char* name, int line = __builtin_LINE());
// The function's address; a missing function (or an unknown handle) raises
// run-time error 5.
void* GetProcAddress(HMODULE module, const char* procName, int line = __builtin_LINE());
BOOL FreeLibrary(HMODULE module);

// Binds a library function by name at the moment of a call: loads the library
// (kept loaded after the first call) and looks up the function, raising
// run-time error 5 when either is missing.
//   auto open = vplat::BindFunction<int (*)(const char*)>("norvel", "Norvel_Library_Open");
void* BindFunctionAddress(std::string_view library, const char* function, int line = __builtin_LINE());
template <class F>
F BindFunction(std::string_view library, const char* function, int line = __builtin_LINE()) {
  return reinterpret_cast<F>(BindFunctionAddress(library, function, line));
}

// --- Sound ---
// Records the beep in the event log (eventlog.h), has the back end play it
// when a hook is set, then waits `duration` ms (the virtual clock advances).
BOOL Beep(DWORD frequency, DWORD duration);
void SetBeepHook(std::function<void(DWORD frequency, DWORD duration)> hook);

}  // namespace vplat
