#pragma once
// The player as the tool windows see it (windows/IPlayerHost.h): the playing media, the main window
// and its status bar, and the service account.
//
// Thread use: UI thread.

#include "windows/IPlayerHost.h"

// The process's one host, which the main window hands each tool window at Init.
IPlayerHost& GetPlayerHost();
