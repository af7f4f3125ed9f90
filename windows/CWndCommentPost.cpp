/*
 * Runs the comment post dialog, where the user types a comment and its command and posts it at the
 * playback time or at a typed time. The size, position and color buttons rewrite the command text,
 * and the buttons are re-ticked from that text. Post checks the request on the UI thread.
 * StartPostThread then hands it to a program worker that runs RunCommentPost through
 * PlayerPostHost. The worker's end step sends kMsgCommentPostEnded back, so that OnPostEnded
 * records the histories or restores the caption. Settings and the two histories are read when the
 * window is made and written on WM_DESTROY.
 */
#include "windows/CWndCommentPost.h"

#include "client/MessageServer.h"
#include "client/ServiceSettings.h"
#include "engine/CDirectShow.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Exception.h"
#include "foundation/MainWindowMessages.h"
#include "foundation/Network.h"
#include "foundation/PathUtil.h"
#include "foundation/VideoId.h"
#include "foundation/WindowUtil.h"
#include "windows/CommentPostCommand.h"
#include "windows/CommentPostResource.h"
#include "windows/DownloadAccount.h"
#include "windows/PlayerSettings.h"
#include "windows/ToolWindowCommands.h"
#include "windows/ToolWindowSections.h"

#include <commctrl.h>

#include <memory>

namespace {

const COLORREF kTipBackground = 0xAC7859;
const COLORREF kTipText = 0xFFFFFF;
// Given to the command combo by CB_LIMITTEXT in OnInitDialog.
const int kCommandMaxLength = 128;

// The edit box inside a drop-down combo box.
HWND ComboEdit(HWND combo) {
    // GetComboBoxInfo fails unless cbSize is set. The result is null for a null combo or a failed
    // call, and the tooltip loop skips such controls.
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    return combo != nullptr && GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
}

std::vector<std::wstring> ComboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length == CB_ERR) {
            continue;
        }
        // One extra character holds the terminator, and the resize trims the string to what
        // CB_GETLBTEXT wrote. An entry whose length query fails is skipped.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(wcslen(text.c_str()));
        entries.push_back(text);
    }
    return entries;
}

void FillCombo(HWND combo, const CommentPostHistory& history) {
    // The list is cleared first, so a refill never appends to old entries. The edit text is set
    // separately because adding strings leaves it alone.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : history.entries) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    SetWindowTextW(combo, history.editText.c_str());
}

// What a post reads and reaches on its worker: the playback through the graph (whose position any
// thread may read), the service through the client, and the main window by its messages.
class PlayerPostHost final : public CommentPostHost {
public:
    PlayerPostHost(IPlayerHost* player, std::wstring playingVideoId)
        : m_pPlayer(player), m_playingVideoId(std::move(playingVideoId)) {}

    std::wstring GetPlayingVideoId() override { return m_playingVideoId; }
    bool IsOnline() override { return IsInternetOnline(); }
    void Log(const std::wstring& line) override { LogViaMainWindow(line); }
    std::wstring GetFlvData(const std::wstring& videoId) override {
        // Asks for the post window's handle through the main window (0 while the window is
        // missing), so that an account prompt is owned by it. SendMessageW from this worker waits
        // for the UI thread to answer.
        HWND owner = reinterpret_cast<HWND>(SendMessageW(MainWindow(), kMsgCommentPostHandle, 0, 0));
        CAccountAsking account(m_pPlayer->GetAccount(), owner);
        return GetFlvDataFromHtml(videoId, GetServiceSettings().Country, account);
    }
    bool PostComment(std::wstring& detail, const std::wstring& comment, const std::wstring& command, int vpos,
                     const std::wstring& flvData) override {
        // The scope operator reaches the free function, not this override.
        return ::PostComment(detail, comment, command, vpos, flvData);
    }
    void ReportResult(bool success) override {
        // The main window hears the result twice: as a script notice and as kMsgPostResult with
        // wParam 1 or 0.
        SendMainWindowStrings(success ? L"vp.onNotify(\"postComment:result:true\");"
                                      : L"vp.onNotify(\"postComment:result:false\");",
                              L"JavaScript");
        SendMessageW(MainWindow(), kMsgPostResult, success ? 1 : 0, 0);
    }
    HWND MainWindow() const { return m_pPlayer != nullptr ? m_pPlayer->GetMainWindow() : nullptr; }

private:
    IPlayerHost* m_pPlayer;
    // Taken on the UI thread when the post started: the playing media may change meanwhile.
    std::wstring m_playingVideoId;
};

// The playback now, for a post at the playback time. UI thread: the graph is this thread's.
PostPlayPosition TakePlayPosition() {
    // The time shift is copied now, so a later change does not affect a post already started.
    PostPlayPosition position;
    position.timeShiftMs = GetAppSettings().CommentTimeShift;
    CDirectShow& graph = GetDirectShow();
    try {
        position.graphReady = graph.IsGraphReady();
        if (position.graphReady) {
            // Dividing by 10000 turns the graph's position into milliseconds: a position of
            // 50000000 gives 5000.
            position.positionMs = graph.GetPos() / 10000;
        }
    } catch (const utl::exception::CException& e) {
        // A failing graph call leaves the position at its default and keeps the message for the
        // post to report.
        position.error = e.message;
    }
    return position;
}

} // namespace

// Made only by a showing call, and only once. While it is missing, the main window answers just
// its handle query.
const ToolWindowShape kCommentPostShape = {L"CWndCommentPost",
                                           kCommentPostSection,
                                           L" - コメント投稿ウィンドウ",
                                           kCommentPostBlock,
                                           kMsgCommentPostHandle,
                                           IDM_VIEW_COMMENT_POST,
                                           &AppSettings::ViewCommentPost,
                                           ToolWindowMaking::FirstShowOnce,
                                           ToolWindowMissing::AnswerHandleOnly,
                                           false};

CWndCommentPost::CWndCommentPost() : CToolWindow(kCommentPostShape) {}

CWndCommentPost::~CWndCommentPost() = default;

// False without a host, and false while either the graph or the host's media is not ready.
bool CWndCommentPost::IsMediaPlaying() const {
    return GetDirectShow().IsGraphReady() && GetHost() != nullptr && GetHost()->IsMediaOpen();
}

std::wstring CWndCommentPost::PlayingVideoPath() const {
    return GetHost() != nullptr ? GetHost()->GetPlayingVideoPath() : std::wstring();
}

bool CWndCommentPost::MakeWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = MakeWindowClass(GetShape().className);
    // A class that a dialog is created with needs DLGWINDOWEXTRA bytes of window extra memory.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    if (!RegisterWindowClassOnce(wc)) {
        return false;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The object itself is the creation parameter, which CWndBase::StaticWndProc receives with the
    // dialog's first messages.
    HWND window =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_COMMENT_POST), nullptr,
                           reinterpret_cast<DLGPROC>(&CWndBase::StaticWndProc), reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        return false;
    }
    RECT rect = {};
    GetWindowRect(window, &rect);
    // The full size is taken here, before LoadSettings may fold the window. SetExtendedView later
    // unfolds it back to m_fullSize.cy.
    m_fullSize = {rect.right - rect.left, rect.bottom - rect.top};
    return true;
}

// The order matters: loading fills the command combo, the buttons are ticked from that text, and
// only then are the controls enabled.
void CWndCommentPost::ReadSettings() {
    LoadSettings();
    SyncButtonsWithCommand();
    UpdateControlState();
}

bool CWndCommentPost::IsChecked(int id) const {
    return IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

std::wstring CWndCommentPost::ItemText(int id) const {
    return GetWindowTextString(Item(id));
}

HWND CWndCommentPost::CommentEdit() const {
    return ComboEdit(Item(IDC_POST_COMMENT));
}

// The caption is always the program's name. The box is forced topmost and to the foreground so the
// dialog's questions are not hidden.
int CWndCommentPost::Box(const std::wstring& text, UINT flags) {
    return MessageBoxW(m_hWnd, text.c_str(), GetAppSettings().appName.c_str(), flags | MB_TOPMOST | MB_SETFOREGROUND);
}

// Runs inside CreateDialogParamW, before MakeWindow records the full size and before any settings
// are read. The three time fields start at 0.
void CWndCommentPost::OnInitDialog() {
    ShowWindow(Item(IDC_POST_SHOW_OPTIONS), SW_HIDE);
    SendMessageW(Item(IDC_POST_COMMAND), CB_LIMITTEXT, kCommandMaxLength, 0);
    for (int id : {IDC_POST_MINUTES, IDC_POST_SECONDS, IDC_POST_HUNDREDTHS}) {
        SetDlgItemTextW(m_hWnd, id, L"0");
    }
    SetColorBitmaps();
    AddToolTips();
}

void CWndCommentPost::SetColorBitmaps() {
    // Static for the whole process, so missing bitmaps are reported once however often the buttons
    // are loaded.
    static bool reportedMissing = false;
    // The bitmaps are read from a "color" folder beside settings.dat.
    const std::wstring folder = GetDirectoryPath(GetAppSettings().settingsDatPath) + L"color\\";
    bool missing = false;
    for (const CommentPostColorButton& button : GetCommentPostColorButtons()) {
        auto* bitmap = static_cast<HBITMAP>(
            LoadImageW(nullptr, (folder + button.bitmap).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (bitmap == nullptr) {
            missing = true;
            continue;
        }
        // Kept in m_bitmaps because BM_SETIMAGE does not take ownership of the bitmap.
        m_bitmaps.emplace_back(bitmap);
        SendMessageW(Item(button.id), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }
    if (missing && !reportedMissing) {
        reportedMissing = true;
        Box(L"Error : カラーボタンのイメージが見つかりませんでした。", MB_OK);
    }
}

void CWndCommentPost::AddToolTips() {
    // Without the tooltip control, no tips are added and the dialog works without them.
    if (!m_toolTip.Create(m_hWnd)) {
        return;
    }
    SendMessageW(m_toolTip.GetWindowHandle(), TTM_SETTIPBKCOLOR, kTipBackground, 0);
    SendMessageW(m_toolTip.GetWindowHandle(), TTM_SETTIPTEXTCOLOR, kTipText, 0);
    struct Tip {
        HWND control;
        const wchar_t* text;
    };
    const Tip tips[] = {
        {Item(IDC_POST_COMMAND), L"過去に投稿したコマンドを表示"},
        {ComboEdit(Item(IDC_POST_COMMAND)), L"コマンドを入力して下さい"},
        {Item(IDC_POST_COMMENT), L"過去に投稿したコメントを表示"},
        {CommentEdit(), L"コメントを入力して下さい\n改行は<br>と入力することで置き換えられます\n( "
                        L"<br>はShift+Enterキーを押すことで挿入できます )"},
        {Item(IDC_POST_SUBMIT), L"コメントを投稿します"},
        {Item(IDC_POST_OPTION_TOGGLE), L"オプションの表示を切り換えます"},
        {Item(IDC_POST_SIZE_SMALL), L"小"},
        {Item(IDC_POST_SIZE_MEDIUM), L"普通"},
        {Item(IDC_POST_SIZE_BIG), L"大"},
        {Item(IDC_POST_POS_SHITA), L"下"},
        {Item(IDC_POST_POS_NAKA), L"普通"},
        {Item(IDC_POST_POS_UE), L"上"},
        {Item(IDC_POST_184), L"184(匿名)コメント"},
        {Item(IDC_POST_ALWAYS_184), L"184コマンドを常に自動で追加"},
        {Item(IDC_POST_SAGE), L"タグ一覧及び検索時の最新コメント順表示で上げない"},
        {Item(IDC_POST_ALWAYS_SAGE), L"sageコマンドを常に自動で追加"},
        {Item(IDC_POST_AT_TIME), L"時間を指定して投稿する\n(チェックしない場合は再生中の動画時間に投稿)"},
        {Item(IDC_POST_MINUTES), L"指定する時間(分)を入力して下さい"},
        {Item(IDC_POST_SECONDS), L"指定する時間(秒)を入力して下さい"},
        {Item(IDC_POST_HUNDREDTHS), L"指定する時間(1/100秒)を入力して下さい"},
        {Item(IDC_POST_TAKE_POSITION), L"現在再生中の時間を入力します"},
        {Item(IDC_POST_NEED_CTRL),
         L"Ctrl+Enterキーでコメントの投稿を行うようにします\r\n(初期状態ではEnterキーのみで投稿できます)"},
    };
    for (const Tip& tip : tips) {
        if (tip.control != nullptr) {
            m_toolTip.AddWindowTool(tip.control, tip.text);
        }
    }
    for (const CommentPostColorButton& button : GetCommentPostColorButtons()) {
        // A premium color's tip gets kPremiumNote appended.
        m_toolTip.AddWindowTool(Item(button.id), std::wstring(button.tip) + (button.premium ? kPremiumNote : L""));
    }
}

// If both coordinates are unset, the window is centered. Otherwise it moves to the saved place and
// is fitted back when no monitor shows it, for example after the monitor it was on was removed.
void CWndCommentPost::LoadSettings() {
    m_settings.Load(GetSettingsPath());
    if (m_settings.left == kPostWindowUnset && m_settings.top == kPostWindowUnset) {
        CenterWindow(m_hWnd);
    } else {
        SetWindowPos(m_hWnd, nullptr, m_settings.left, m_settings.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONULL) == nullptr) {
            FitWindowToMonitor(m_hWnd);
        }
    }
    const std::wstring& datPath = GetAppSettings().settingsDatPath;
    // Both histories come from their own sections of settings.dat, not from velaplayer.ini.
    FillCombo(Item(IDC_POST_COMMAND), ReadPostHistory(datPath, kCommandHistorySection));
    FillCombo(Item(IDC_POST_COMMENT), ReadPostHistory(datPath, kCommentHistorySection));
    // This relies on m_fullSize, which MakeWindow set before ReadSettings runs.
    SetExtendedView(m_settings.viewExtend);
    CheckDlgButton(m_hWnd, IDC_POST_ALWAYS_184, m_settings.always184 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_POST_ALWAYS_SAGE, m_settings.alwaysSage ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_POST_NEED_CTRL, m_settings.needCtrl ? BST_CHECKED : BST_UNCHECKED);
}

void CWndCommentPost::WriteSettings() {
    RECT normal = {};
    // The normal rectangle is the restored placement, so a minimized or maximized window still
    // saves a usable position. When the placement cannot be read, Save is told so and the old
    // position stays.
    const bool hasPlacement = GetNormalWindowRect(m_hWnd, normal);
    if (hasPlacement) {
        m_settings.left = normal.left;
        m_settings.top = normal.top;
    }
    const std::wstring& datPath = GetAppSettings().settingsDatPath;
    for (const auto& [id, section] : {std::make_pair(IDC_POST_COMMAND, kCommandHistorySection),
                                      std::make_pair(IDC_POST_COMMENT, kCommentHistorySection)}) {
        // Each history is saved as the edit's current text plus every list entry, in list order.
        WritePostHistory(datPath, section, {ItemText(id), ComboEntries(Item(id))});
    }
    m_settings.viewExtend = m_extended;
    m_settings.always184 = IsChecked(IDC_POST_ALWAYS_184);
    m_settings.alwaysSage = IsChecked(IDC_POST_ALWAYS_SAGE);
    m_settings.needCtrl = IsChecked(IDC_POST_NEED_CTRL);
    m_settings.Save(GetSettingsPath(), hasPlacement);
}

// m_extended is recorded even without a window, so a later call and WriteSettings see the wanted
// view.
void CWndCommentPost::SetExtendedView(bool extended) {
    m_extended = extended;
    if (m_hWnd == nullptr) {
        return;
    }
    RECT rect = {};
    GetWindowRect(m_hWnd, &rect);
    // Only the height changes: the full template height when extended, kPostWindowFoldedHeight
    // when folded.
    SetWindowPos(m_hWnd, nullptr, 0, 0, rect.right - rect.left, extended ? m_fullSize.cy : kPostWindowFoldedHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(Item(IDC_POST_OPTION_FRAME), extended ? SW_SHOW : SW_HIDE);
    ShowWindow(Item(IDC_POST_SHOW_OPTIONS), extended ? SW_HIDE : SW_SHOW);
    SetDlgItemTextW(m_hWnd, IDC_POST_OPTION_TOGGLE, extended ? L"-" : L"+");
    // Hidden controls must not take the focus or a mnemonic.
    for (HWND child = GetWindow(Item(IDC_POST_OPTION_TOGGLE), GW_HWNDNEXT); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(GetWindowClassName(child).c_str(), L"STATIC") != 0 && GetDlgCtrlID(child) != -1) {
            EnableWindow(child, extended);
        }
    }
}

void CWndCommentPost::UpdateControlState() {
    if (m_hWnd == nullptr) {
        return;
    }
    // Submit needs no post running, a non-empty comment and open media. It runs after every
    // command, so typing keeps Submit in step.
    const bool busy = IsBusy();
    const bool playing = IsMediaPlaying();
    EnableWindow(Item(IDC_POST_COMMAND), !busy);
    EnableWindow(Item(IDC_POST_COMMENT), !busy);
    EnableWindow(Item(IDC_POST_SUBMIT), !busy && !ItemText(IDC_POST_COMMENT).empty() && playing);
    // The option controls are touched only when extended. Otherwise this would re-enable controls
    // that SetExtendedView disabled while they are folded away.
    if (m_extended) {
        EnableWindow(Item(IDC_POST_184), !IsChecked(IDC_POST_ALWAYS_184));
        EnableWindow(Item(IDC_POST_SAGE), !IsChecked(IDC_POST_ALWAYS_SAGE));
        const bool atTime = IsChecked(IDC_POST_AT_TIME);
        for (int id : {IDC_POST_MINUTES, IDC_POST_SECONDS, IDC_POST_HUNDREDTHS}) {
            EnableWindow(Item(id), atTime);
        }
        EnableWindow(Item(IDC_POST_TAKE_POSITION), playing);
    }
}

void CWndCommentPost::SyncButtonsWithCommand() {
    // Every button in the ID range starting at IDC_POST_SIZE_SMALL is cleared first, so a button
    // dropped from the command loses its tick.
    for (int id = IDC_POST_SIZE_SMALL; id <= 2499; ++id) {
        if (HWND button = Item(id)) {
            SendMessageW(button, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    const CommandButtonState state = GetCommandButtonState(ItemText(IDC_POST_COMMAND));
    // Color buttons are re-set only when the command names a color.
    if (state.colorButton != 0) {
        for (int id = IDC_POST_COLOR_FIRST; id <= IDC_POST_COLOR_LAST; ++id) {
            if (HWND button = Item(id)) {
                SendMessageW(button, BM_SETCHECK, id == state.colorButton ? BST_CHECKED : BST_UNCHECKED, 0);
            }
        }
    }
    for (int id : state.ticked) {
        CheckDlgButton(m_hWnd, id, BST_CHECKED);
    }
}

void CWndCommentPost::ApplyButton(int id) {
    // The command text is rewritten from the button's new check state. The resync then makes every
    // button mirror the new text.
    const std::wstring text = ApplyCommandButton(ItemText(IDC_POST_COMMAND), id, IsChecked(id));
    SetWindowTextW(Item(IDC_POST_COMMAND), text.c_str());
    SyncButtonsWithCommand();
}

void CWndCommentPost::TakePlaybackTime() {
    CDirectShow& graph = GetDirectShow();
    if (!graph.IsGraphReady()) {
        return;
    }
    // 83456 ms gives 1 minute, 83 % 60 = 23 seconds and 8345 % 100 = 45 hundredths.
    const long long ms = graph.GetPos() / 10000;
    SetDlgItemTextW(m_hWnd, IDC_POST_MINUTES, std::to_wstring(ms / 60000).c_str());
    SetDlgItemTextW(m_hWnd, IDC_POST_SECONDS, std::to_wstring(ms / 1000 % 60).c_str());
    SetDlgItemTextW(m_hWnd, IDC_POST_HUNDREDTHS, std::to_wstring(ms / 10 % 100).c_str());
}

void CWndCommentPost::OnEnter() {
    HWND edit = CommentEdit();
    // Acts only while the comment's edit box has the focus. Enter in any other control does
    // nothing here.
    if (edit == nullptr || GetFocus() != edit) {
        return;
    }
    // A negative key state means the key is down when the Enter is handled.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (DecideEnterAction(shift, control, IsChecked(IDC_POST_NEED_CTRL))) {
    case EnterAction::InsertLineBreak:
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"<br>"));
        break;
    case EnterAction::Post:
        // The same conditions as the Submit button apply. A refused Enter only beeps.
        if (IsWindowEnabled(Item(IDC_POST_SUBMIT))) {
            Post();
        } else {
            MessageBeep(MB_OK);
        }
        break;
    case EnterAction::Nothing:
        break;
    }
}

void CWndCommentPost::OnCommand(int id, int code, HWND control) {
    if (code == CBN_SELENDOK && (id == IDC_POST_COMMAND || id == IDC_POST_COMMENT)) {
        // The selection reaches the edit text only after this notification.
        PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(control));
    } else if (code == CBN_EDITCHANGE && id == IDC_POST_COMMAND) {
        SyncButtonsWithCommand();
    } else if (id == IDOK) {
        // A dialog reports Enter as IDOK.
        OnEnter();
    } else if (id == IDC_POST_SUBMIT && code == BN_CLICKED) {
        Post();
    } else if (id == IDC_POST_OPTION_TOGGLE && code == BN_CLICKED) {
        SetExtendedView(!m_extended);
    } else if (id == IDC_POST_TAKE_POSITION && code == BN_CLICKED) {
        TakePlaybackTime();
    } else if (code == BN_CLICKED &&
               ((id >= IDC_POST_COLOR_FIRST && id <= IDC_POST_COLOR_LAST) || (id >= 2200 && id <= 2500))) {
        ApplyButton(id);
    }
    UpdateControlState();
}

void CWndCommentPost::Refuse() {
    ForceForegroundWindow(m_hWnd);
    SetFocus(Item(IDC_POST_COMMENT));
}

void CWndCommentPost::Post() {
    // The checks run in order: open media, connection, length (which the user may accept), typed
    // time, then a video ID from the playing file's name. A failed check returns the focus to the
    // comment.
    if (!IsMediaPlaying()) {
        Refuse();
        return;
    }
    CommentPostRequest request;
    request.comment = ItemText(IDC_POST_COMMENT);
    request.command = ItemText(IDC_POST_COMMAND);
    request.videoId = GetVideoIdFromFilePath(PlayingVideoPath());
    if (GetAppSettings().OfflineMode || !IsInternetConnected()) {
        Box(L"インターネットへ接続していません。\nまたは、オフラインモードに設定されています。", MB_OK);
        Refuse();
        return;
    }
    if (request.comment.size() > kCommentMaxLength && Box(TooLongQuestion(), MB_YESNO | MB_DEFBUTTON2) != IDYES) {
        Refuse();
        return;
    }
    if (IsChecked(IDC_POST_AT_TIME)) {
        request.vpos =
            VposOfTypedTime(ItemText(IDC_POST_MINUTES), ItemText(IDC_POST_SECONDS), ItemText(IDC_POST_HUNDREDTHS));
    }
    if (request.videoId.empty()) {
        Box(L"再生中ファイル名からの動画IDの取得に失敗しました。\nファイル名に動画IDが含まれていることを確認して下さい"
            L"。",
            MB_OK);
        Refuse();
        return;
    }
    // The caption shows the post is running until OnPostEnded or ResetAfterPost restores the
    // title.
    SetWindowTextW(m_hWnd, L"投稿中...");
    request.byButton = true;
    request.always184 = IsChecked(IDC_POST_ALWAYS_184);
    request.alwaysSage = IsChecked(IDC_POST_ALWAYS_SAGE);
    StartPostThread(std::move(request));
}

bool CWndCommentPost::StartPostThread(CommentPostRequest request) {
    // With no typed time, the playback position is taken here, on the UI thread, because the graph
    // belongs to that thread.
    if (request.vpos == -1) {
        request.position = TakePlayPosition();
    }
    // Each worker owns its request: posts that overlap (command lines are not held back) share nothing.
    ++m_postsRunning;
    UpdateControlState();
    // Read now on the UI thread, because the worker's view of the playing file could change.
    const std::wstring playingVideoId = GetVideoIdFromFilePath(PlayingVideoPath());
    const bool byButton = request.byButton;
    // Shared so that the worker can set the result and the end step can read it, whichever runs
    // last.
    auto success = std::make_shared<bool>(false);
    // The end step runs also when the post threw or no thread started: the window must not stay busy.
    return GetProgramWorkers().Start(
               {L"PostCommentThread", false},
               [request = std::move(request), player = GetHost(), playingVideoId, success]() {
                   PlayerPostHost host(player, playingVideoId);
                   const CommentPostOutcome outcome = RunCommentPost(request, host);
                   if (!outcome.success) {
                       // The error box is owned by the main window and shown from the worker
                       // thread.
                       MessageBoxW(host.MainWindow(), outcome.errorText.c_str(), GetAppSettings().appName.c_str(),
                                   MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
                   }
                   *success = outcome.success;
                   return outcome.success ? 1 : 0;
               },
               [this, byButton, success] {
                   --m_postsRunning;
                   // Nothing is sent when the window is gone by the time the post ends.
                   if (HWND window = GetHandle()) {
                       SendMessageW(window, kMsgCommentPostEnded, *success ? 1 : 0, byButton ? 1 : 0);
                   }
               })
        .IsStarted();
}

bool CWndCommentPost::PostFromCommandLine(const std::vector<std::wstring>& group) {
    // The request comes straight from the command-line group. Its byButton flag decides whether
    // history is recorded on success.
    return StartPostThread(MakeCommandLinePostRequest(group));
}

void CWndCommentPost::OnPostEnded(bool success, bool byButton) {
    UpdateControlState();
    // A successful post by button records the history and clears the comment. A successful
    // command-line post leaves the dialog alone. A failure restores the caption and the focus.
    if (success) {
        if (byButton) {
            ResetAfterPost();
        }
        return;
    }
    if (m_hWnd != nullptr) {
        SetWindowTextW(m_hWnd, GetTitle().c_str());
        Refuse();
    }
}

void CWndCommentPost::AddToHistory(int comboId) {
    HWND combo = Item(comboId);
    const std::wstring editText = GetWindowTextString(combo);
    std::vector<std::wstring> entries = ComboEntries(combo);
    // AddToPostHistory edits the entries with the typed text. The combo is then refilled while
    // keeping that text in its edit.
    AddToPostHistory(entries, editText);
    FillCombo(combo, {editText, entries});
}

void CWndCommentPost::ResetAfterPost() {
    // The histories are taken before the comment is cleared, or the empty text would be recorded
    // instead.
    AddToHistory(IDC_POST_COMMAND);
    AddToHistory(IDC_POST_COMMENT);
    SetWindowTextW(Item(IDC_POST_COMMENT), L"");
    SetWindowTextW(m_hWnd, GetTitle().c_str());
    ForceForegroundWindow(m_hWnd);
    SetFocus(Item(IDC_POST_COMMENT));
    UpdateControlState();
}

LRESULT CWndCommentPost::ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // TRUE lets the dialog manager set the initial focus.
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return DialogResult(window, 0);
    case WM_DESTROY:
    case WM_KEYDOWN:
        return DialogResult(window, 0);
    case kMsgCommentPostHandle:
        // Answers with the dialog's own handle, which PlayerPostHost::GetFlvData asks for through
        // the main window.
        return DialogResult(window, reinterpret_cast<LRESULT>(window));
    case kMsgCommentPostEnded:
        OnPostEnded(wParam != 0, lParam != 0);
        return DialogResult(window, 0);
    default:
        return DefaultProc(window, message, wParam, lParam);
    }
}

// One window per process, built on the first call.
CWndCommentPost& GetCommentPostWindow() {
    static CWndCommentPost window;
    return window;
}
