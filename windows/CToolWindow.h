#pragma once
// What the tool windows share: the target each one posts to when the user closes it.
//
// Thread use: UI thread.

#include <windows.h>

// What a tool window posts to its owner when the user closes it.
struct NotifyTarget {
    HWND owner = nullptr;
    HMENU menu = nullptr;
    UINT message = WM_COMMAND;
    WPARAM commandId = 0;
    LPARAM lParam = 0;

    void Post() const {
        if (owner != nullptr) {
            PostMessageW(owner, message, commandId, lParam);
        }
    }
};
