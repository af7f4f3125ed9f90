#pragma once
// A step that the system calls into (a timer procedure, a hook, a thread's start) must not let an
// exception unwind into the system's code: RunGuarded catches whatever the step throws and logs it as
// "Error : " + name + " : " + what it says, and the program goes on.
//
// Thread use: any thread that may log (not the streaming or the multimedia timer thread).

#include <functional>
#include <string>

// True when the step ended normally; false when it threw (logged).
bool RunGuarded(const std::wstring& name, const std::function<void()>& step);
