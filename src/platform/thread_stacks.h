#pragma once
// Call stacks of the threads of this process, for the freeze diagnostic log. Plain text: a line
// "Thread <id> (<name>):" per thread (on Windows without the name when the thread was never
// given one), then one indented line per frame, most recent call first.
// Neither function touches the widget toolkit, so a stuck main thread cannot stop them.

#include <string>

namespace corvale::platform {

// Every thread of the process, the calling one included. A thread that does not give its stack
// within about a second is listed with a note instead; the others still follow.
std::string all_thread_stacks();

// The calling thread only.
std::string current_thread_stack();

}  // namespace corvale::platform
