/*
 * The tool windows' host interface is served from the main window's globals. The media state is
 * read fresh from GetPlayingMedia on each call, and status text goes to the main status bar.
 */
#include "app/PlayerHost.h"

#include "app/ControlBars.h"
#include "app/MediaPlayback.h"
#include "foundation/MainWindowMessages.h"
#include "windows/DownloadAccount.h"

namespace {

class CPlayerHost final : public IPlayerHost {
public:
    std::wstring GetPlayingVideoPath() const override { return GetPlayingMedia().videoPath; }
    std::wstring GetPlayingCommentPath() const override { return GetPlayingMedia().commentPath; }
    bool IsMediaOpen() const override { return GetPlayingMedia().open; }
    void SetMainStatusText(int part, const std::wstring& text) override {
        GetMainControls().statusBar.SetStatusPartText(part, text);
    }
    HWND GetMainWindow() const override { return ::GetMainWindow(); }
    CDownloadAccount& GetAccount() override { return m_account; }

private:
    // Built together with its host, so the one download account exists as soon as GetPlayerHost
    // first runs.
    CDownloadAccount m_account{*this};
};

} // namespace

IPlayerHost& GetPlayerHost() {
    static CPlayerHost host;
    return host;
}
