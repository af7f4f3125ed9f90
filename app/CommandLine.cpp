/*
 * Turns a command line into actions on a CommandLineHost. GroupCommandLine splits the arguments at
 * kind words. ParseCommandLine handles the global -echo and -exitforce switches and folds player
 * -shift groups into a file being opened. It then runs each group through OpenCommandLineFiles,
 * which sends URLs, playlists, download lists and files to the host and everything else to
 * DispatchCommandLine. Numbers go through ParseCommandNumber and a table of per-option ranges that
 * either clamp or refuse, and sendmsg passes only the messages IsSendableMessage allows. A group
 * that throws is logged, and the next group still runs.
 */
#include "app/CommandLine.h"

#include "app/resource.h"
#include "CWndDownload/DownloadListRow.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Exception.h"
#include "foundation/PrivateMessages.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"
#include "windows/PlayerSettings.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>

namespace {

// The words that start a group, matched exactly, case included.
const wchar_t* const kKindWords[] = {L"player", L"playlist", L"videoinfo", L"info", L"get", L"sendmsg", L"other"};

// Set by -exitforce and never cleared in this file; IsExitForced reads it.
std::atomic<bool> g_exitForced{false};

bool IsKindWord(const std::wstring& word) {
    return std::find_if(std::begin(kKindWords), std::end(kKindWords),
                        [&](const wchar_t* kind) { return word == kind; }) != std::end(kKindWords);
}

bool Has(const CommandArgs& group, const wchar_t* option) {
    return ContainsString(group, option);
}

std::wstring Value(const CommandArgs& group, const wchar_t* key, const wchar_t* defaultValue) {
    return GetArgValueFirst(group, key, defaultValue);
}

// No video runs for a day; a shift inside it keeps every comment time plus the shift inside 32 bits.
constexpr long long kMaxShiftMs = 24LL * 60 * 60 * 1000;

// Clamp moves a value to the nearer end of the range; Refuse makes ReadNumber return false.
enum class Outside { Clamp, Refuse };

// A number that any process may put on a command line: where it lies when valid, and what a value
// outside that range gets: clamped into it, or refused with one log line (the option then does nothing).
struct NumberRule {
    const wchar_t* option; // kind and option, for the log line
    const wchar_t* key;
    const wchar_t* defaultValue;
    long long low;
    long long high;
    Outside outside;
};

// Indexes kNumberRules in the same order; the static_assert keeps the table and kNumberCount in
// step.
enum NumberId {
    kSeekPosPercent,
    kSeekPercent,
    kSeekPos,
    kShiftTime,
    kVolumePercent,
    kAlphaPercent,
    kSendMessage,
    kSendWParam,
    kSendLParam,
    kNumberCount
};

// Every default text lies inside its own range, so a missing key never logs. A missing
// commentalpha percent= reads as 100.
const NumberRule kNumberRules[] = {
    {L"player -seek", L"pos_percent=", L"0", 0, 100, Outside::Refuse},
    {L"player -seek", L"percent=", L"0", 0, 100, Outside::Refuse},
    // The end of the media, once its length is known, is a further bound the seek clamps to.
    {L"player -seek", L"pos=", L"0", 0, INT32_MAX, Outside::Refuse},
    // The total after adding it is held to the same range.
    {L"player -shift", L"time=", L"0", -kMaxShiftMs, kMaxShiftMs, Outside::Refuse},
    {L"player -volume", L"percent=", L"0", 0, 100, Outside::Clamp},
    {L"player -commentalpha", L"percent=", L"100", 0, 100, Outside::Clamp},
    // Above 0xFFFF the numbers are the system's own.
    {L"sendmsg", L"msg=", L"0", 0, 0xFFFF, Outside::Refuse},
    // The program is a 32-bit one: a parameter is 32 bits, signed or not.
    {L"sendmsg", L"wparam=", L"0", INT32_MIN, UINT32_MAX, Outside::Refuse},
    {L"sendmsg", L"lparam=", L"0", INT32_MIN, UINT32_MAX, Outside::Refuse},
};
static_assert(sizeof(kNumberRules) / sizeof(kNumberRules[0]) == kNumberCount, "one rule per number");

// Logs the text exactly as given, such as "pos=-5", together with the rule's range.
void LogOutOfRange(const NumberRule& rule, const std::wstring& given) {
    DebugLog() << L"コマンドライン : " << rule.option << L" " << rule.key << given << L" は範囲外です (" << rule.low
               << L"～" << rule.high << L")" << EndLine;
}

// The number of the rule's key in the group, clamped by the rule; false (and logged) when refused.
bool ReadNumber(const CommandArgs& group, NumberId id, long long& number) {
    const NumberRule& rule = kNumberRules[id];
    const std::wstring text = Value(group, rule.key, rule.defaultValue);
    // Text that is not a whole number reads as 0, which every range here accepts. A number too
    // large to hold saturates and is then clamped or refused like any other value.
    number = ParseCommandNumber(text);
    if (number >= rule.low && number <= rule.high) {
        return true;
    }
    if (rule.outside == Outside::Clamp) {
        // For example, volume percent=150 becomes 100 and percent=-20 becomes 0.
        number = std::clamp(number, rule.low, rule.high);
        return true;
    }
    LogOutOfRange(rule, text);
    return false;
}

// Only the text is lowered, so prefix must already be lower case.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && ToLower(text.substr(0, prefix.size())) == prefix;
}

bool IsExistingFile(const std::wstring& path) {
    return FileExists(path) && !IsFolder(path);
}

// Acts on the first player option present in this order and ignores the rest: a group with both
// -play and -stop only plays.
void DispatchPlayer(const CommandArgs& group, CommandLineHost& host) {
    AppSettings& settings = GetAppSettings();
    if (Has(group, L"-play")) {
        if (host.IsGraphReady()) {
            host.Play();
        }
    } else if (Has(group, L"-pause")) {
        if (host.IsGraphReady()) {
            host.Pause();
        }
    } else if (Has(group, L"-stop")) {
        if (host.IsGraphReady()) {
            host.Stop();
        }
    } else if (Has(group, L"-prev")) {
        host.SendMainCommand(IDM_PREV_FILE);
    } else if (Has(group, L"-next")) {
        host.SendMainCommand(IDM_NEXT_FILE);
    } else if (Has(group, L"-seek")) {
        long long percent = 0;
        // pos_percent= takes priority. percent= is read only when pos_percent is missing or 0, and
        // a refused pos_percent skips percent= as well.
        bool percentValid = ReadNumber(group, kSeekPosPercent, percent);
        if (percentValid && percent == 0) {
            percentValid = ReadNumber(group, kSeekPercent, percent);
        }
        long long position = 0;
        const bool positionValid = ReadNumber(group, kSeekPos, position);
        // Numbers are read and refusals logged even without a ready graph; in that case nothing
        // seeks.
        if (host.IsGraphReady()) {
            // A zero percent or position means no seek of that kind. Both seeks may run, the
            // percent one first.
            if (percentValid && percent != 0) {
                host.SeekPercent(static_cast<int>(percent));
            }
            if (positionValid && position != 0) {
                const long long duration = host.GetDurationMs();
                // A pos past a known length seeks to the end: pos=900000 with a 600000 ms length
                // seeks to 600000. With an unknown length (0 or less), pos goes through as given,
                // and its rule already keeps it within INT32_MAX.
                host.SeekMs(static_cast<int>(duration > 0 ? std::min(position, duration) : position));
            }
        }
    } else if (Has(group, L"-shift")) {
        long long offset = 0;
        if (ReadNumber(group, kShiftTime, offset) && offset != 0) {
            // The new total must stay within a day, not just the offset. With a current shift of
            // 86000000, an offset of 1000000 gives 87000000, which is above 86400000, so it is
            // refused with a log line.
            const long long total = static_cast<long long>(settings.CommentTimeShift) + offset;
            if (total < -kMaxShiftMs || total > kMaxShiftMs) {
                DebugLog() << L"コマンドライン : player -shift time=" << offset << L" : 時間軸の合計 " << total
                           << L" は範囲外です (" << -kMaxShiftMs << L"～" << kMaxShiftMs << L")" << EndLine;
            } else if (host.ShiftCommentTimes(static_cast<int>(total))) {
                // Only a shift the store took is reported and passed on to the comment list.
                settings.CommentTimeShift = static_cast<int>(total);
                DebugLog() << L"コメントの時間軸変更 : " << total << EndLine;
                host.ApplyTimeShiftToCommentList(static_cast<int>(total));
            }
        }
    } else if (Has(group, L"-volume")) {
        long long percent = 0;
        ReadNumber(group, kVolumePercent, percent);
        // Maps 0..100 percent onto bar positions 40..100: 50 gives 50*60/100+40 = 70.
        host.SetVolumeBarPosition(static_cast<int>(percent * 60 / 100 + 40));
    } else if (Has(group, L"-rate")) {
        // A missing val= means 1.0. Unreadable text becomes 0, which is finite and so still goes
        // to SetRate.
        const std::wstring text = Value(group, L"val=", L"1.0");
        double rate = 0;
        try {
            rate = boost::lexical_cast<double>(text);
        } catch (const boost::bad_lexical_cast&) {
            rate = 0;
        }
        // "nan" and "inf" read as doubles, but no graph can play at them.
        if (!std::isfinite(rate)) {
            DebugLog() << L"コマンドライン : player -rate val=" << text << L" は範囲外です" << EndLine;
        } else if (host.IsGraphReady() && !host.SetRate(rate)) {
            DebugLog() << L"レートの設定限界です" << EndLine;
        }
    } else if (Has(group, L"-postcomment")) {
        host.PostCommentFromCommandLine(group);
    } else if (Has(group, L"-commentalpha")) {
        long long percent = 0;
        ReadNumber(group, kAlphaPercent, percent);
        // The clamped percent is stored in the settings before the host is told.
        settings.CommentAlpha = static_cast<int>(percent);
        host.CommentAlphaChanged();
    }
}

void DispatchVideoInfo(const CommandArgs& group, CommandLineHost& host) {
    if (Has(group, L"-move")) {
        const std::wstring href = Value(group, L"href=", L"");
        if (!href.empty()) {
            // An empty href does nothing. With -inactive the window is still shown and the setting
            // turned on; only the log line is skipped.
            host.ShowVideoInfo(href);
            GetAppSettings().ViewVideoInfoWindow = true;
            if (!Has(group, L"-inactive")) {
                DebugLog() << L"href = " << href << EndLine;
            }
        }
    } else if (Has(group, L"-navigatemode")) {
        // Mode names are matched case-sensitively, so "inside" is logged as unusable. The window
        // is repainted in every case.
        const std::wstring mode = Value(group, L"mode=", L"");
        if (mode == L"Inside") {
            host.SetVideoInfoOpenInside(true);
        } else if (mode == L"Outside") {
            host.SetVideoInfoOpenInside(false);
        } else {
            DebugLog() << L"mode=に使用できないモードが指定されています" << EndLine;
        }
        host.RepaintVideoInfo();
    }
}

void DeleteUpdaterFolder(CommandLineHost& host) {
    AppSettings& settings = GetAppSettings();
    // Looks in the program folder first, and in the temp folder only when the program folder has
    // no updater folder.
    std::wstring folder = settings.programFolder + L"\\VelaPlayerUpdate";
    if (!FileExists(folder)) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW's text ends with a backslash, which is removed so the join has a single
        // separator.
        folder = RemoveTrailingSlash(temp) + L"\\VelaPlayerUpdate";
    }
    if (!FileExists(folder)) {
        return;
    }
    if (host.DeleteFolderSilently(folder)) {
        DebugLog() << L"自動更新で使用した一時ファイルを削除しました" << EndLine;
        return;
    }
    DebugLog() << L"AddCommandLine : other -deletetemp" << EndLine;
    // Tried again at the next start; a request already waiting there is not repeated.
    const std::wstring request = L"other -deletetemp";
    // For example, an empty NextBootCommandLine becomes "other -deletetemp", and "player -play"
    // becomes "player -play other -deletetemp". A later failure adds nothing more.
    if (settings.NextBootCommandLine.find(request) == std::wstring::npos) {
        if (!settings.NextBootCommandLine.empty()) {
            settings.NextBootCommandLine += L" ";
        }
        settings.NextBootCommandLine += request;
    }
}

void WriteExchangeFile(const CommandArgs& group, CommandLineHost& host) {
    // Writes only for hwnd=VIDEOINFO; any other target is ignored.
    if (Value(group, L"hwnd=", L"") != L"VIDEOINFO") {
        return;
    }
    std::wstring html;
    if (!host.GetExchangeHtml(html)) {
        return;
    }
    // (.|\n) lets the text between <PRE> and </PRE> span several lines.
    const std::wstring text = GetRegexGroup(L"^<PRE>((.|\\n)*)</PRE>$", html, 1);
    const std::wstring path = Value(group, L"path=", L"");
    // The file is written in the Japanese code page whatever the system's is.
    std::string bytes;
    // Empty text, or text that does not convert, still writes an empty file in place of the old
    // one.
    if (!text.empty()) {
        const int size =
            WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(size > 0 ? size : 0);
        if (size > 0) {
            WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
        }
    }
    if (!WriteFileReplacing(path, bytes.data(), bytes.size())) {
        DebugLog() << L"Error : CreateFile " << path << EndLine;
    }
}

} // namespace

// Kind options replace the window's check-box kinds, and checkBoxFlags are used only when no kind
// option is given. The extra bits are added in both cases, and -onlyadd then clears the
// kDownloadKindBase bit from the result.
DownloadRequest MakeDownloadRequest(const CommandArgs& group, DWORD checkBoxFlags) {
    struct OptionBit {
        const wchar_t* option;
        WORD bit;
        bool kind;
    };
    const OptionBit bits[] = {
        {L"-movie", kDownloadKindVideo, true},        {L"-comment", kDownloadKindComments, true},
        {L"-info", kDownloadKindInfo, true},          {L"-thumbnail", kDownloadKindThumbnail, true},
        {L"-addlist", kDownloadKindPlaylist, false},  {L"-playafter", kDownloadKindPlay, false},
        {L"-createdir", kDownloadKindFolder, false},
    };
    WORD kinds = 0;
    WORD extras = 0;
    for (const OptionBit& bit : bits) {
        if (Has(group, bit.option)) {
            (bit.kind ? kinds : extras) |= bit.bit;
        }
    }
    DWORD flags = kinds != 0 ? MakeItemData(kDownloadStatusWaiting, kDownloadKindBase | kinds)
                             : (checkBoxFlags | MakeItemData(kDownloadStatusWaiting, kDownloadKindBase));
    flags |= extras;
    if (Has(group, L"-onlyadd")) {
        flags &= ~static_cast<DWORD>(kDownloadKindBase);
    }
    // The group's first argument is the item text. log= is appended quoted, and -afterexit as a
    // bare flag.
    std::wstring text = group.empty() ? std::wstring() : group[0];
    const std::wstring log = Value(group, L"log=", L"");
    if (!log.empty()) {
        text += L" log=" + QuoteItemOptionValue(log);
    }
    if (Has(group, L"-afterexit")) {
        text += L" -afterexit";
    }
    return {{text, Value(group, L"savepath=", L""), L""}, flags};
}

bool IsExitForced() {
    return g_exitForced;
}

// Splits the arguments at kind words. "a.mp4 player -shift time=5" gives {a.mp4} and {player,
// -shift, time=5}. "player -play" gives an empty first group and then {player, -play}. No
// arguments give no groups.
std::vector<CommandArgs> GroupCommandLine(const CommandArgs& arguments) {
    std::vector<CommandArgs> groups;
    CommandArgs current;
    bool first = true;
    for (const std::wstring& argument : arguments) {
        if (IsKindWord(argument)) {
            // The first group is kept even when empty, so that every kind keeps its place.
            if (first || !current.empty()) {
                groups.push_back(current);
            }
            first = false;
            current = {argument};
        } else {
            current.push_back(argument);
        }
    }
    if (!current.empty()) {
        groups.push_back(current);
    }
    return groups;
}

void ParseCommandLine(const CommandArgs& arguments, CommandLineHost& host) {
    std::vector<CommandArgs> groups = GroupCommandLine(arguments);
    // -echo and -exitforce count wherever they appear on the line, in any group.
    if (ContainsString(arguments, L"-echo")) {
        DebugLog() << L"Command Line : " << JoinStrings(arguments, L" ") << EndLine;
    }
    if (ContainsString(arguments, L"-exitforce")) {
        DebugLog() << L"exitforceオプションで起動しました" << EndLine;
        g_exitForced = true;
    }
    // A file to open takes the shifts of the same command line as its own comment shift.
    if (!groups.empty() && !groups[0].empty() && IsExistingFile(groups[0][0])) {
        for (auto it = groups.begin() + 1; it != groups.end();) {
            if (it->size() >= 2 && (*it)[0] == L"player" && (*it)[1] == L"-shift") {
                const std::wstring time = Value(*it, L"time=", L"");
                long long shift = 0;
                if (time.empty() || ReadNumber(*it, kShiftTime, shift)) {
                    groups[0].push_back(L"comment_shift=" + time);
                }
                // erase returns the group after the removed one, so the loop skips nothing.
                it = groups.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const CommandArgs& group : groups) {
        // Whoever sent the command line gets no box for a failing request, and the rest of it still runs.
        try {
            OpenCommandLineFiles(group, host);
        } catch (const utl::exception::CException& e) {
            DebugLog() << L"コマンドラインの実行に失敗しました : " << (group.empty() ? L"" : group[0]) << L" : "
                       << e.message << EndLine;
        } catch (const std::exception& e) {
            DebugLog() << L"コマンドラインの実行に失敗しました : " << (group.empty() ? L"" : group[0]) << L" : "
                       << AnsiToWide(e.what()) << EndLine;
        }
    }
}

// URL prefixes match in any case, and extensions are lowered before comparing. .m3u and .dat paths
// go to the host even when no such file exists.
void OpenCommandLineFiles(const CommandArgs& group, CommandLineHost& host) {
    if (group.empty()) {
        return;
    }
    const std::wstring& first = group[0];
    if (IsKindWord(first)) {
        DispatchCommandLine(group, host);
        return;
    }
    if (StartsWithNoCase(first, L"http://") || StartsWithNoCase(first, L"https://")) {
        host.ExecuteDownloadCommand(group);
    } else if (ToLower(GetFileExtension(first)) == L".m3u") {
        host.ExecutePlaylistCommand(group);
    } else if (ToLower(GetFileExtension(first)) == L".dat") {
        GetAppSettings().ViewDownloadWindow = true;
        host.OpenDownloadList(first);
    } else if (IsExistingFile(first)) {
        if (Has(group, L"-addlist")) {
            host.AddToPlaylist(first);
        } else {
            host.OpenMediaFile(first, group);
        }
    } else {
        // A first word that is neither a kind word nor an existing file ends up here, where it
        // matches no kind and does nothing.
        DispatchCommandLine(group, host);
    }
}

void DispatchCommandLine(const CommandArgs& group, CommandLineHost& host) {
    if (group.empty()) {
        return;
    }
    const std::wstring& kind = group[0];
    if (kind == L"player") {
        DispatchPlayer(group, host);
    } else if (kind == L"playlist") {
        GetAppSettings().ViewPlayList = true;
        host.ShowPlaylist();
        // The playlist is shown before -clear empties it.
        if (Has(group, L"-clear")) {
            host.ClearPlaylist(true);
        }
    } else if (kind == L"videoinfo") {
        DispatchVideoInfo(group, host);
    } else if (kind == L"info") {
        // msg= is logged even with -inactive, which only keeps the information window closed.
        DebugLog() << Value(group, L"msg=", L"") << EndLine;
        if (!Has(group, L"-inactive")) {
            GetAppSettings().InfoView = true;
            host.ShowInformationWindow();
        }
    } else if (kind == L"get") {
        const std::wstring target = Value(group, L"hwnd=", L"");
        const MediaQueryState state = host.GetMediaState();
        const std::wstring answer = AnswerGetQuery(group, state);
        // A reply is sent only when hwnd= is given and at least one question option is present;
        // the answer itself is always computed.
        const bool known = std::any_of(group.begin() + 1, group.end(), [](const std::wstring& a) {
            return a == L"-version" || a == L"-softdir" || a == L"-playfile" || a == L"-mediafile" ||
                   a == L"-commentfile" || a == L"-infofile" || a == L"-time" || a == L"-length" ||
                   a == L"-mediastate" || a == L"-playlist" || a == L"-file";
        });
        if (!target.empty() && known) {
            host.SendReply(target, L"<PRE>" + answer + L"</PRE>");
        }
    } else if (kind == L"sendmsg") {
        long long message = 0;
        long long wParam = 0;
        long long lParam = 0;
        // All three numbers must be in range. The first refusal stops the message after its log
        // line, and the numbers after it are not read.
        if (!ReadNumber(group, kSendMessage, message) || !ReadNumber(group, kSendWParam, wParam) ||
            !ReadNumber(group, kSendLParam, lParam)) {
            return;
        }
        // For kMsgSeek, wParam is kept within 0..INT32_MAX and, when the length is known, cut to
        // the length.
        if (message == kMsgSeek) {
            // The seek handler takes the position as a signed 32-bit number of milliseconds.
            if (wParam < 0 || wParam > INT32_MAX) {
                LogOutOfRange(kNumberRules[kSendWParam], std::to_wstring(wParam));
                return;
            }
            const long long duration = host.GetDurationMs();
            if (duration > 0) {
                wParam = std::min(wParam, duration);
            }
        }
        // A negative number keeps its sign in the wider parameter, as a 32-bit sender's would.
        const WPARAM w = static_cast<WPARAM>(static_cast<intptr_t>(wParam));
        const LPARAM l = static_cast<LPARAM>(lParam);
        if (IsSendableMessage(static_cast<UINT>(message), w, l)) {
            host.SendToMainWindow(static_cast<UINT>(message), w, l);
        } else {
            DebugLog() << L"sendmsg : このメッセージは送信できません : msg=" << message << L" wparam=" << wParam
                       << L" lparam=" << lParam << EndLine;
        }
    } else if (kind == L"other") {
        if (Has(group, L"-deletetemp")) {
            DeleteUpdaterFolder(host);
        } else if (Has(group, L"-writefile")) {
            WriteExchangeFile(group, host);
        }
    }
}

// Answers only the first option present in this order, so "-time -length" answers the time. With
// no known option the answer is empty text.
std::wstring AnswerGetQuery(const CommandArgs& group, const MediaQueryState& state) {
    if (Has(group, L"-version")) {
        return GetAppSettings().version;
    }
    if (Has(group, L"-softdir")) {
        return GetAppSettings().programFolder;
    }
    if (Has(group, L"-playfile")) {
        return GetFileName(state.videoPath);
    }
    if (Has(group, L"-mediafile")) {
        return state.videoPath;
    }
    if (Has(group, L"-commentfile")) {
        return state.commentPath;
    }
    if (Has(group, L"-infofile")) {
        return state.infoPath;
    }
    if (Has(group, L"-time")) {
        // A negative state, which -mediastate reports as Closed, answers time and length with
        // empty text instead of a number.
        return state.state < 0 ? std::wstring() : std::to_wstring(state.positionMs);
    }
    if (Has(group, L"-length")) {
        return state.state < 0 ? std::wstring() : std::to_wstring(state.durationMs);
    }
    if (Has(group, L"-mediastate")) {
        switch (state.state) {
        case 0:
            return L"Stopped";
        case 1:
            return L"Paused";
        case 2:
            return L"Running";
        default:
            return L"Closed";
        }
    }
    if (Has(group, L"-playlist")) {
        return state.playlistPath;
    }
    if (Has(group, L"-file")) {
        return JoinStrings(state.playlistFiles, L"\n");
    }
    return std::wstring();
}

// Accepts decimal, or hex after "0x" or "0X". Signs, blanks and any other character give null.
// "0x1A2B" gives 0x1A2B, while "0x" and "12ab" give null. More than 20 digits are refused before
// parsing.
HWND ParseWindowHandle(const std::wstring& text) {
    if (text.empty()) {
        return nullptr;
    }
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const std::wstring digits = hex ? text.substr(2) : text;
    const wchar_t* allowed = hex ? L"0123456789abcdefABCDEF" : L"0123456789";
    if (digits.empty() || digits.size() > 20 || digits.find_first_not_of(allowed) != std::wstring::npos) {
        return nullptr;
    }
    errno = 0;
    const unsigned long long value = std::wcstoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // Cut to a 32-bit handle, a larger number would name some other window.
    if (errno == ERANGE || value > UINTPTR_MAX) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// Accepts an optional sign followed by decimal digits only. Anything else, including empty text, a
// lone sign or blanks, gives 0. Too large a number saturates: twenty 9s give LLONG_MAX, and with a
// minus sign LLONG_MIN.
long long ParseCommandNumber(const std::wstring& text) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        at = 1;
    }
    if (at == text.size() || text.find_first_not_of(L"0123456789", at) != std::wstring::npos) {
        return 0;
    }
    // Gathered as a negative number, whose range reaches one further than the positive one.
    long long value = 0;
    for (; at < text.size(); ++at) {
        const int digit = text[at] - L'0';
        // Checks before each step that value*10-digit would not go below LLONG_MIN.
        if (value < (LLONG_MIN + digit) / 10) {
            return negative ? LLONG_MIN : LLONG_MAX;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // "9223372036854775808" gathers to LLONG_MIN, which has no positive counterpart, so it
    // saturates to LLONG_MAX.
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

// Checks in order. The named private messages are refused. kMsgFilterEntry passes only with wParam
// 0, and a few system messages always pass. Every other system message is refused, tool-window
// messages pass only without parameters, and any other private message passes.
bool IsSendableMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Their parameters are taken as addresses of texts or records.
    case WM_COPYDATA:
    case kMsgLogLine:
    case kMsgCommandLine:
    case kMsgVideoData:
    case kMsgRunScript:
        return false;
    case kMsgFilterEntry:
        return wParam == 0;
    // System messages with plain numbers that a request may use.
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return true;
    default:
        break;
    }
    // Other system messages can carry addresses.
    if (message < WM_USER) {
        return false;
    }
    // Messages forwarded to the tool windows may carry texts; only their parameterless ones pass.
    if (IsToolWindowBlockMessage(message)) {
        return wParam == 0 && lParam == 0;
    }
    return true;
}
