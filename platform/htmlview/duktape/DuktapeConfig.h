#pragma once
// The Duktape engine (Debian's duktape-dev, /usr/share/duktape) as this program builds it: every file
// that includes duktape.h includes this header instead, so that the library and its callers agree.
//
// Our settings on top of the shipped duk_config.h (its include guard keeps duktape.h from including it
// again after them):
// - Errors are C++ exceptions, not longjmp: a script error that unwinds one of our native functions
//   runs its destructors.
// - Each running script is asked, every so many instructions, whether its time is up
//   (VelaScriptTimedOut with the heap's user data); while it says so, the script is unwound with
//   "RangeError: execution timeout" through every try/catch.
// - Before each native call level, each step of a regular expression's backtracking and each level of
//   a JSON text, the engine asks whether the script must unwind (VelaScriptMustUnwind with the heap's
//   user data): the thread's stack is running out, or the script's time is up. So deep recursion ends
//   as a RangeError instead of overflowing the stack, and a regular expression that backtracks for
//   minutes inside one call is cut off like a loop. (The macro is expanded only inside Duktape's
//   duk_native_stack_check, whose thread is thr.)

#include <exception>
#include <stdexcept>

#include <duk_config.h>

#undef DUK_USE_CPP_EXCEPTIONS
#define DUK_USE_CPP_EXCEPTIONS
#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) VelaScriptTimedOut(udata)
#undef DUK_USE_NATIVE_STACK_CHECK
#define DUK_USE_NATIVE_STACK_CHECK() VelaScriptMustUnwind(thr->heap->heap_udata)

// Defined by the code that creates the heaps (PageScriptEngine.cpp). udata: the heap's user data.
int VelaScriptTimedOut(void* udata);
// Nonzero when less stack is left on the calling thread than a script level may need, or when
// VelaScriptTimedOut says so.
int VelaScriptMustUnwind(void* udata);

#include <duktape.h>

// Has the script that runs on the heap of ctx check its time at its next instruction (as the engine's
// own debugger pause does), so that a stop decided outside the executor takes effect at once.
void VelaScriptInterruptNow(duk_context* ctx);
