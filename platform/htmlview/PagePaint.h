#pragma once
// A laid-out page drawn into a window's DC: the blocks' backgrounds and borders, then the floated
// pictures, then the lines, with the selected text marked. It draws into a bitmap of the client's
// size first, so the window does not flicker.
//
// Thread use: the page window's thread.

#include "platform/htmlview/HtmlLayout.h"
#include "platform/htmlview/PageMeasure.h"

#include <windows.h>

#include <cstddef>

// scroll is how far down the page the window's top is; the selection is [selStart, selEnd) of the
// page's text.
void PaintPage(HDC windowDc, const RECT& client, const PageLayout& layout, int scroll, size_t selStart, size_t selEnd,
               CGdiMeasure& measure);
