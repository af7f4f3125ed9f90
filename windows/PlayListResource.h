// Resource and command IDs of the playlist window and the file-kind dialog, shared by their resource
// script and their code.
#pragma once

// The list view and the status bar are both child 1 (the window tells them apart by handle).
#define IDC_PLAYLIST_LIST 1
#define IDC_PLAYLIST_STATUS 1

// File menu.
#define IDM_PL_NEW 1001
#define IDM_PL_OPEN 1010
#define IDM_PL_ADD_FILES 1020
#define IDM_PL_ADD_FOLDER 1030
#define IDM_PL_SAVE 1040
#define IDM_PL_SAVE_AS 1050
#define IDM_PL_CLOSE 1090
#define IDM_PL_CLEAR 1600

// Item menu (also the context menu).
#define IDM_PL_PLAY 1100
#define IDM_PL_OPEN_FOLDER 1120
#define IDM_PL_SELECT_ALL 1150
#define IDM_PL_SELECT_COMMENTS 1151
#define IDM_PL_UNCHECK_ALL 1152
#define IDM_PL_INVERT_SELECTION 1153
#define IDM_PL_OPEN_PAGE 1200
#define IDM_PL_DOWNLOAD_COMMENTS 1210
#define IDM_PL_DOWNLOAD_INFO 1220
#define IDM_PL_COPY_ID 1250
#define IDM_PL_COPY_URL 1260
#define IDM_PL_COPY_TITLE 1270
#define IDM_PL_COPY_NAME 1280
#define IDM_PL_COPY_PATH 1290
#define IDM_PL_MOVE_UP 1300
#define IDM_PL_MOVE_DOWN 1310
#define IDM_PL_EDIT_NAME 1400
#define IDM_PL_REMOVE 1500
#define IDM_PL_DELETE_FILES 1510

// Search menu.
#define IDM_PL_FIND 1700
#define IDM_PL_FIND_UP 1710
#define IDM_PL_FIND_DOWN 1720

// Settings menu.
#define IDM_PL_AUTO_SAVE 1900
#define IDM_PL_DUP_DELETE 1910
#define IDM_PL_NO_SORT_HEADER 1920

// The file-kind dialog.
#define IDD_SELECT_KIND 10000
#define IDC_SELECT_KIND_COMBO 10001
