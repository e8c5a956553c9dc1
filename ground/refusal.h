// Refusing what the user asked for want of memory.
//
// A command the user starts (a menu command, a palette's click, a drag, a
// builder, a dialog's work) that cannot get the memory it needs is refused:
// what it had changed is put back by the command itself, and the user is
// told once, here. The places that dispatch the user's commands run them
// through RunRefusingForMemory, so that a failure no command foresaw is a
// refusal too, never the run-time error that ends the program.
//
//   RunRefusingForMemory([] { editing::DispatchMenuChoice(); });
#pragma once
#include <functional>

namespace velmora {

// Tells the user that there was not the memory for what was asked: the note
// "メモリーが確保出来ません。" across the main form's status bar, kept there as
// the file routines' notes are, and the "禁止" box over the main form. Where
// there is not even the memory for the note or the box, that part is left
// unsaid; it never throws.
void TellNoMemory();

// Runs `command`; a std::bad_alloc that leaves it ends it as a refusal
// (TellNoMemory). Returns false then, true when the command returned.
bool RunRefusingForMemory(const std::function<void()>& command);

}  // namespace velmora
