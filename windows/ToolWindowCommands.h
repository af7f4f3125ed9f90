#pragma once
// The main window's View commands of the tool windows, each also the command its window posts when
// the user closes it. Plain definitions: the program's resource script reads them too.

#define IDM_VIEW_PLAYLIST 8800
#define IDM_VIEW_DOWNLOAD 8810
#define IDM_VIEW_VIDEO_INFO 8820
#define IDM_VIEW_COMMENT_LIST 8830
#define IDM_VIEW_COMMENT_POST 8840
