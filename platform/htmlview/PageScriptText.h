#pragma once
// Texts between the page and its script engine: the page's texts are UTF-16, the engine's CESU-8 (each
// UTF-16 unit on its own, so that a script sees the surrogate pairs it would see in a browser). Bytes
// that are not CESU-8 or UTF-8 read as U+FFFD.
//
// Thread use: any; the stack functions the engine's.

#include "platform/htmlview/duktape/DuktapeConfig.h"

#include <cstddef>
#include <string>

std::string ToEngineText(const std::wstring& text);
std::wstring FromEngineText(const char* bytes, size_t size);
void PushText(duk_context* ctx, const std::wstring& text);
// The value as a script's String() gives it (which may run the value's own toString).
std::wstring TextAt(duk_context* ctx, duk_idx_t index);
