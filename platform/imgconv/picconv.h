// Public interface of libpicconv.so, the image-conversion library that the
// program loads by name ("imgctl" in resources/libraries.conf) and binds
// function by function at every call.
//
// Pictures live inside the library behind 32-bit DIB handles. Paths are
// NUL-terminated code-page-932 text with "\" as separator; numbers and
// handles are 32-bit.
//
//   JPGtoDIB, PNGtoDIB, GIFtoDIB (path)   read a file into a new handle
//   ToDIB (path)                          read a BMP file into a new handle
//   DIBtoBMP (path, dib)                  24-bit bottom-up BMP, 40-byte header
//   DIBtoJPG (path, dib, quality, 0)      JPEG, quality 1..100
//   DIBtoPNG (path, dib, 0)               8-bit RGB PNG
//   DIBtoGIF (path, dib, 0)               GIF, exact palette up to 256
//                                         colours, else quantised and dithered
//   DeleteDIB (dib)                       free the handle
//
// The readers return a handle, or one of the failure values below; a handle
// never takes any of them. The writers and DeleteDIB return PICCONV_OK or a
// failure value. A failed write leaves no partial file behind.
#pragma once
#include <cstdint>


// Failure values (shared by readers and writers).
constexpr std::uint32_t PICCONV_BAD_ARGUMENT = 0;          // null path, unknown handle, bad quality
constexpr std::uint32_t PICCONV_CANNOT_OPEN = 0x10001;     // file missing, unreadable or not writable
constexpr std::uint32_t PICCONV_BAD_DATA = 0x10005;        // not that format, corrupt or truncated
constexpr std::uint32_t PICCONV_TOO_LARGE = 0x30001;       // picture too large, out of memory, or more
                                                           // work than the calling thread's deadline of
                                                           // processor time allows (a reader past it)
constexpr std::uint32_t PICCONV_UNSUPPORTED = 0x80001;     // a variant of the format not handled
constexpr std::int32_t PICCONV_OK = 1;                     // a writer or DeleteDIB succeeded

// True for every value a reader may return on failure.
constexpr bool PicconvIsFailure(std::uint32_t v) {
  return v == PICCONV_BAD_ARGUMENT || v == PICCONV_CANNOT_OPEN || v == PICCONV_BAD_DATA ||
         v == PICCONV_TOO_LARGE || v == PICCONV_UNSUPPORTED;
}

// Largest width or height the library reads or writes.
constexpr int PICCONV_MAX_SIDE = 32767;

#define PICCONV_API __attribute__((visibility("default")))

extern "C" {
PICCONV_API std::uint32_t JPGtoDIB(const char* path);
PICCONV_API std::uint32_t PNGtoDIB(const char* path);
PICCONV_API std::uint32_t GIFtoDIB(const char* path);
PICCONV_API std::uint32_t ToDIB(const char* path);
PICCONV_API std::int32_t DIBtoBMP(const char* path, std::uint32_t dib);
PICCONV_API std::int32_t DIBtoJPG(const char* path, std::uint32_t dib, std::int32_t quality, std::int32_t reserved);
PICCONV_API std::int32_t DIBtoPNG(const char* path, std::uint32_t dib, std::int32_t reserved);
PICCONV_API std::int32_t DIBtoGIF(const char* path, std::uint32_t dib, std::int32_t reserved);
PICCONV_API std::int32_t DeleteDIB(std::uint32_t dib);
}

// Function types for callers that bind the exports by name.
using PicconvReadFn = std::uint32_t (*)(const char* path);
using PicconvWriteBmpFn = std::int32_t (*)(const char* path, std::uint32_t dib);
using PicconvWriteJpgFn = std::int32_t (*)(const char* path, std::uint32_t dib, std::int32_t quality, std::int32_t reserved);
using PicconvWriteFn = std::int32_t (*)(const char* path, std::uint32_t dib, std::int32_t reserved);
using PicconvDeleteFn = std::int32_t (*)(std::uint32_t dib);
