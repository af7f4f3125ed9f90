#pragma once
// The functions and accessors a script calls (document, its elements and their style, location, alert
// and confirm, the timers), which PageScriptEngine.h lists, and the hidden names the engine keeps in
// a heap's stash. Each native finds its engine through the heap's user data.
//
// Thread use: the engine's.

#include "platform/htmlview/duktape/DuktapeConfig.h"

// Stash and object properties no script can name.
const char kKey[] = DUK_HIDDEN_SYMBOL("key");
const char kStyle[] = DUK_HIDDEN_SYMBOL("style");
const char kWrappers[] = DUK_HIDDEN_SYMBOL("wrappers");
const char kElementProto[] = DUK_HIDDEN_SYMBOL("elementProto");
const char kStyleHandler[] = DUK_HIDDEN_SYMBOL("styleHandler");
const char kTimers[] = DUK_HIDDEN_SYMBOL("timers");
const char kLocation[] = DUK_HIDDEN_SYMBOL("location");

// Sets up a new heap: the global names, the element prototype and the stash's tables. A protected call
// (duk_safe_call) runs it.
duk_ret_t SetUpPageScriptNatives(duk_context* ctx, void* udata);
