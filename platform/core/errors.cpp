/*
 * Turns failures into numbered exceptions and back. Raise throws, and RunWithErrorHandler catches
 * what leaves the body, reduces it to a number and a line and calls the handler once.
 * ErrorNumberOf finds the number for exceptions that carry none, and ErrorDescription supplies the
 * text that RuntimeError builds into its message.
 */
#include "platform/core/errors.h"

#include <new>

namespace vplat {

RuntimeError::RuntimeError(int number, int line)
    : std::runtime_error("run-time error " + std::to_string(number) + " (" +
                         ErrorDescription(number) + ") at line " + std::to_string(line)),
      number_(number),
      line_(line) {}

void Raise(int number, int line) { throw RuntimeError(number, line); }

int ErrorNumberOf(const std::exception& e) {
  // The casts match derived classes too, so std::bad_array_new_length gives 7 like std::bad_alloc.
  if (auto* r = dynamic_cast<const RuntimeError*>(&e)) return r->number();
  if (dynamic_cast<const std::out_of_range*>(&e)) return err::kSubscript;
  if (dynamic_cast<const std::bad_alloc*>(&e)) return err::kOutOfMemory;
  if (dynamic_cast<const std::overflow_error*>(&e)) return err::kOverflow;
  return err::kInvalidCall;
}

int RunWithErrorHandler(const std::function<void()>& body,
                        const std::function<void(int number, int line)>& handler) {
  // Declared outside the try so that the handler runs after the catch block is left, and what it
  // throws meets a try of its own.
  int number = 0, line = 0;
  try {
    body();
    return 0;
  } catch (const RuntimeError& e) {
    number = e.number();
    line = e.line();
  } catch (const std::exception& e) {
    number = ErrorNumberOf(e);
  } catch (...) {
    number = err::kInvalidCall;
  }
  try {
    // The handler may be empty: the error then shows only in the return value.
    if (handler) handler(number, line);
  } catch (...) {
    // A second error ends the handling.
  }
  return number;
}

std::string ErrorDescription(int number) {
  switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Application-defined error";
  }
}

}  // namespace vplat
