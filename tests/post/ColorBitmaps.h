#pragma once
// The colour buttons' bitmap files, as an installation holds them, made for a test.

#include <string>

// Writes every colour button's bitmap, filled with its colour, into folder (made when missing).
void WriteColorBitmaps(const std::wstring& folder);
