// The exported functions of libnorvel.so, over one library state.
#include "recognizer/library.h"

namespace {
// The library is constructed on the first call that needs it, not at load time, and later calls
// get the same object.
norvel::Library& Lib() {
  static norvel::Library library;
  return library;
}
}  // namespace

// C linkage keeps the plain names for lookup by name; default visibility exports them even under
// -fvisibility=hidden.
#define NORVEL_EXPORT extern "C" __attribute__((visibility("default")))

NORVEL_EXPORT int Norvel_Library_Open(const char* baseDir) { return Lib().Open(baseDir); }

NORVEL_EXPORT int Norvel_Pattern_Recognition(int count, const norvel::PenPoint* points,
                                             norvel::RecognitionResult* results) {
  return Lib().Recognize(count, points, results);
}

NORVEL_EXPORT int Norvel_Pattern_Entry(int count, const norvel::PenPoint* points, const char* codeText) {
  return Lib().Entry(count, points, codeText);
}

NORVEL_EXPORT int Norvel_Library_Close() { return Lib().Close(); }

NORVEL_EXPORT int PatternWrite(const char* codeText) { return Lib().WriteSample(codeText); }

// Sets a global outside the library object, so it doesn't construct the library; a null hook sends
// later notifications to the event log.
NORVEL_EXPORT void Norvel_SetNotifyHook(norvel::NotifyHook hook) { norvel::SetNotifyHook(hook); }
