/*
 * Refuses to close in two cases. While a download runs, the download window is shown and the user
 * is asked, unless exit is forced. While the settings sheet is open, closing is always refused,
 * and the download window is first brought to the top of the z-order.
 */
#include "app/CloseRules.h"

#include "CWndDownload/CWndDownload.h"
#include "windows/PlayerSettings.h"

bool IsCloseRefused(const CloseConditions& conditions, HWND main, CWndDownload& download) {
    const wchar_t* caption = GetAppSettings().appName.c_str();
    if (conditions.downloadRunning && !conditions.exitForced) {
        download.Show(SW_SHOW);
        const int answer = MessageBoxW(
            download.GetHandle(), L"ダウンロード実行中です。\nダウンロードを中断してソフトを終了してもよろしいですか？",
            caption, MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND);
        // Any answer but Yes keeps the program open, and the settings-sheet check is then skipped.
        if (answer != IDYES) {
            return true;
        }
    }
    if (conditions.settingsSheetOpen) {
        MessageBoxW(main, L"ダウンロードウィンドウの設定ダイアログが開かれたままです。", caption,
                    MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
        SetWindowPos(download.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return true;
    }
    return false;
}
