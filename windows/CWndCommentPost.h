#pragma once
// The comment post window: a modeless dialog of its own class in which the user writes a comment for
// the playing video, builds its command text with buttons, keeps histories of both and chooses the
// playback time or a typed time. A post runs on a worker of its own (CommentPostRequest.h); posts from
// command lines run the same way, without the window's checks.
//
// Thread use: UI thread. The posting workers reach the window only by kMsgCommentPostEnded.

#include "foundation/CToolTip.h"
#include "foundation/CWndBase.h"
#include "foundation/Handles.h"
#include "foundation/PrivateMessages.h"
#include "windows/CToolWindow.h"
#include "windows/CommentPostRequest.h"
#include "windows/CommentPostSettings.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

// The window's height while the option area is hidden, in pixels.
constexpr int kPostWindowFoldedHeight = 67;

// Made by the first call of Show that shows it (once per process: a failed creation is not tried
// again); its title (program title + " - コメント投稿ウィンドウ") is shown once a post has ended; its
// settings are saved as the window goes.
class CWndCommentPost : public CToolWindow {
public:
    CWndCommentPost();
    ~CWndCommentPost() override;

    // The window takes dialog keys.
    std::vector<HWND> GetDialogKeyWindows() const override { return {GetHandle()}; }
    bool IsExtendedView() const { return m_extended; }
    bool IsBusy() const { return m_postsRunning.load() > 0; }

    // Enables and disables the controls by the busy state, the texts and the playback.
    void UpdateControlState();
    void SetExtendedView(bool extended);

    // The post button and Enter: the checks, then the worker.
    void Post();
    // Starts the worker for the request; false when no thread could be started.
    bool StartPostThread(CommentPostRequest request);
    // The player option "-postcomment" with the values of its group: started at once, unchecked.
    bool PostFromCommandLine(const std::vector<std::wstring>& group);

    LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool MakeWindow() override;
    void ReadSettings() override;
    void WriteSettings() override;
    void OnInitDialog();
    void SetColorBitmaps();
    void AddToolTips();
    void LoadSettings();
    void OnCommand(int id, int code, HWND control);
    void OnEnter();
    void ApplyButton(int id);
    void SyncButtonsWithCommand();
    void TakePlaybackTime();
    void OnPostEnded(bool success, bool byButton);
    void ResetAfterPost();
    void AddToHistory(int comboId);
    void Refuse();
    int Box(const std::wstring& text, UINT flags);
    // A file is open and its graph is ready.
    bool IsMediaPlaying() const;
    std::wstring PlayingVideoPath() const;

    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
    bool IsChecked(int id) const;
    std::wstring ItemText(int id) const;
    HWND CommentEdit() const;

    SIZE m_fullSize = {0, 0};
    bool m_extended = true;
    // Posts whose worker has not ended yet; busy while above 0.
    std::atomic<int> m_postsRunning{0};
    CommentPostSettings m_settings;
    CToolTip m_toolTip;
    // The buttons show these but do not own them; they go with the object, after the window.
    std::vector<CGdiObject<HBITMAP>> m_bitmaps;
};

// The process's one comment post window object.
CWndCommentPost& GetCommentPostWindow();
