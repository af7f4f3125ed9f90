// The Duktape engine compiled from Debian's sources with our settings (DuktapeConfig.h). Compiled as
// C++ for its C++ exceptions; its own code is not ours to warn about.
#define DUK_COMPILING_DUKTAPE
#include "platform/htmlview/duktape/DuktapeConfig.h"

#include <duktape.c>

void VelaScriptInterruptNow(duk_context* ctx) {
    duk_hthread* running = ctx->heap->curr_thread;
    if (running != nullptr) {
        running->interrupt_init = 0;
        running->interrupt_counter = 0;
    }
}
