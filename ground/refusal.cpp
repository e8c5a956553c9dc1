#include "ground/refusal.h"

#include <new>
#include <string>

#include "ground/state.h"
#include "ground/status.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/dialogs.h"

namespace velmora {

namespace {

// メモリーが確保出来ません。 and 禁止, as CP932 bytes: nothing is converted on
// the way to saying there is no memory.
constexpr char kNoMemory[] =
    "\x83\x81\x83\x82\x83\x8a\x81\x5b\x82\xaa\x8a\x6d\x95\xdb\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x81\x42";
constexpr char kRefused[] = "\x8b\xd6\x8e\x7e";

}  // namespace

void TellNoMemory() {
  try {
    // A painting the failure cut short is made whole first.
    vplat::RepaintIfOwed();
  } catch (const std::bad_alloc&) {
    // The next change paints the screen anew.
  }
  try {
    const std::string note = kNoMemory;
    KeepStatusNote(note);
    ShowStatusLine(note);
  } catch (const std::bad_alloc&) {
    // Not the memory for the note: the box alone says it.
  }
  try {
    vforms::MessageBoxA(FormHwnd[kMainForm], kNoMemory, kRefused, vforms::MB_OK | vforms::MB_ICONSTOP);
  } catch (const std::bad_alloc&) {
    // Not even the memory to say so.
  }
}

bool RunRefusingForMemory(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::bad_alloc&) {
    TellNoMemory();
    return false;
  }
}

}  // namespace velmora
