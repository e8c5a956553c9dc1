// Run-time errors of the program.
//
// A run-time error is a C++ exception carrying the error number (Windows'
// run-time error numbers: 5, 6, 9, 53 ...) and the source line that raised it.
// The program's one global handler catches it at the top; nothing in the
// platform layer catches it on the program's behalf.
//
//   vplat::Raise(vplat::err::kOverflow);          // line = caller's line
//   try { ... } catch (const vplat::RuntimeError& e) { e.number(); e.line(); }
#pragma once
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace vplat {

// Error numbers raised by the platform layer. Where a situation below names a
// number, the layer raises exactly that one.
namespace err {
constexpr int kInvalidCall = 5;        // invalid argument; missing library or function
constexpr int kOverflow = 6;           // integer or byte store out of range
constexpr int kOutOfMemory = 7;        // an allocation could not be made
constexpr int kSubscript = 9;          // table index out of range; copy outside an allocation
constexpr int kDivisionByZero = 11;
constexpr int kBadFileNumber = 52;     // file number not open or out of range
constexpr int kFileNotFound = 53;      // sequential open for input, Kill, Name
constexpr int kBadFileMode = 54;       // wrong mode for the statement; binary read past the end
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIO = 57;          // read or write failed
constexpr int kFileExists = 58;
constexpr int kBadRecordLength = 59;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;      // sequential input past the end
constexpr int kBadRecordNumber = 63;   // record number < 1; binary open of a missing file
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccess = 75;    // access refused, a directory where a file is wanted, bad format
constexpr int kPathNotFound = 76;
}  // namespace err

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, int line);
  int number() const noexcept { return number_; }
  int line() const noexcept { return line_; }

 private:
  int number_;
  int line_;
};

// Raises run-time error `number`; `line` defaults to the source line of the call.
[[noreturn]] void Raise(int number, int line = __builtin_LINE());

// The run-time error number the global handler should report for an exception
// that reached it: a RuntimeError's own number, 9 for std::out_of_range (the
// `.at()` of the program's tables), 7 for std::bad_alloc, 6 for
// std::overflow_error, 5 for anything else.
int ErrorNumberOf(const std::exception& e);

// The one handler at the top: runs `body`; a run-time error (or any other
// exception, numbered by ErrorNumberOf, line 0) that leaves it is passed to
// `handler` with its number and line. An error raised while the handler runs
// is not passed to it again: handling ends there. Returns the number of the
// error handled, or 0 when `body` returned normally.
int RunWithErrorHandler(const std::function<void()>& body,
                        const std::function<void(int number, int line)>& handler);

// A short English description of an error number ("Overflow", "Subscript out of
// range" ...), for logs and test messages.
std::string ErrorDescription(int number);

}  // namespace vplat
