/*
 * Carries out one comment post from request to outcome, and gives the small helpers the window and
 * the command line need around it. RunCommentPost completes the command, fills in the video ID and
 * vpos, fetches the video data, refuses premium-only words for an account that is not premium,
 * escapes the comment and hands it to the host. Every failure, whether returned by a step or
 * thrown, ends as an outcome whose errorText comes from MakePostErrorText.
 */
#include "windows/CommentPostRequest.h"

#include "client/FlvData.h"
#include "engine/CommentCommand.h"
#include "engine/CommentRecord.h"
#include "engine/CommentXml.h"
#include "foundation/Exception.h"
#include "foundation/StringUtil.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <exception>

namespace {

const wchar_t kPostFailed[] = L"コメントの投稿に失敗しました。";

} // namespace

CommentPostRequest MakeCommandLinePostRequest(const std::vector<std::wstring>& group) {
    CommentPostRequest request;
    request.comment = GetArgValue(group, L"comment=", L"");
    request.command = GetArgValue(group, L"command=", L"");
    request.videoId = GetArgValue(group, L"id=", L"");
    request.vpos = ToIntOrMinusOne(GetArgValue(group, L"vpos=", L""));
    return request;
}

int ToIntOrMinusOne(const std::wstring& text) {
    // A single leading sign is skipped for the digit check, so an empty text or a lone sign such
    // as "+" (start 1 equals size 1) gives -1.
    size_t start = !text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    if (start == text.size()) {
        return -1;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (!std::iswdigit(text[i])) {
            return -1;
        }
    }
    // Digits alone can still overflow int: a text such as "99999999999" passes the loop, but stoi
    // throws out_of_range, which turns into -1.
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return -1;
    }
}

int VposOfTypedTime(const std::wstring& minutes, const std::wstring& seconds, const std::wstring& hundredths) {
    // The boxes take any digits: a sum past the range of vpos is held at its edge rather than wrapped.
    const long long vpos = static_cast<long long>(ToIntOrZero(hundredths)) +
                           static_cast<long long>(ToIntOrZero(minutes)) * 6000 +
                           static_cast<long long>(ToIntOrZero(seconds)) * 100;
    // Example: 1 minute, 2 seconds and 3 hundredths give 3 + 6000 + 200 = 6203.
    return static_cast<int>(std::clamp<long long>(vpos, INT_MIN, INT_MAX));
}

std::wstring TooLongQuestion() {
    return L"コメントの長さが制限値(" + std::to_wstring(kCommentMaxLength) +
           L"文字)を超えています。\nそのまま投稿しますか？";
}

std::wstring CompleteCommand(const std::wstring& command, bool always184, bool alwaysSage) {
    std::wstring completed = command;
    // The flags are parsed again before each word, so a command that already holds 184 or sage,
    // wherever it stands, gets no second one.
    if ((ParseCommandFlags(completed) & comment_flags::k184) == 0 && always184) {
        completed += L" 184";
    }
    if ((ParseCommandFlags(completed) & comment_flags::kSage) == 0 && alwaysSage) {
        completed += L" sage";
    }
    return completed;
}

std::wstring FindPremiumCommand(const std::wstring& command) {
    std::vector<std::wstring> words;
    AddPremiumColors(words);
    words.push_back(L"is_button");
    // The blanks around the command let a word match at either end but only as a whole word; the
    // result is the first match in the list's order, not in the command's.
    const std::wstring padded = L" " + command + L" ";
    for (const std::wstring& word : words) {
        if (padded.find(L" " + word + L" ") != std::wstring::npos) {
            return word;
        }
    }
    return std::wstring();
}

std::wstring MakePostErrorText(const std::wstring& error, const std::wstring& detail) {
    std::wstring text = error;
    if (!detail.empty()) {
        text += L"\n> " + detail;
    }
    return text + L"\n\n(エラー内容によって情報ウィンドウに詳細が表示されます。)";
}

CommentPostOutcome RunCommentPost(CommentPostRequest request, CommentPostHost& host) {
    CommentPostOutcome outcome;
    // fail stores the composed error text and returns a copy of outcome, whose success is still
    // false.
    const auto fail = [&](const std::wstring& error, const std::wstring& detail) {
        outcome.errorText = MakePostErrorText(error, detail);
        return outcome;
    };
    // Set just before PostComment, so after an exception ReportResult(false) goes out only once
    // the service has been asked.
    bool posting = false;
    try {
        if (request.byButton) {
            request.command = CompleteCommand(request.command, request.always184, request.alwaysSage);
        }
        // Line breaks are replaced before EscapeXml, so the "<br>" markers are not escaped into
        // literal text.
        ReplaceAll(request.comment, L"<br>", L"\n");
        if (request.videoId.empty()) {
            request.videoId = host.GetPlayingVideoId();
            if (request.videoId.empty()) {
                return fail(L"動画IDが指定されていません。", L"");
            }
        }
        if (request.vpos == -1) {
            const PostPlayPosition& position = request.position;
            if (!position.error.empty()) {
                return fail(kPostFailed, position.error);
            }
            // Example: positionMs 12345 and timeShiftMs 345 give 12000 / 10 = 1200 hundredths;
            // with no graph ready the post goes at vpos 0.
            request.vpos =
                position.graphReady ? static_cast<int>((position.positionMs - position.timeShiftMs) / 10) : 0;
        }
        // Being offline is only logged; the post is still tried.
        if (!host.IsOnline()) {
            host.Log(L"◆インターネットへの接続を確認できません");
        }
        const std::wstring flvData = host.GetFlvData(request.videoId);
        if (flvData.empty()) {
            return fail(L"FLVデータの取得に失敗しました。", L"");
        }
        if (!IsPremium(flvData)) {
            const std::wstring word = FindPremiumCommand(request.command);
            if (!word.empty()) {
                host.Log(L"プレミアム専用コマンドが使用されています : " + word);
                return fail(L"プレミアム専用コマンドが使用されています。", L"");
            }
        }
        EscapeXml(request.comment);
        std::wstring detail;
        posting = true;
        if (!host.PostComment(detail, request.comment, request.command, request.vpos, flvData)) {
            host.ReportResult(false);
            return fail(kPostFailed, detail);
        }
        host.ReportResult(true);
        outcome.success = true;
        return outcome;
    } catch (const utl::exception::CException& e) {
        outcome.errorText = e.message;
    } catch (const std::exception& e) {
        outcome.errorText = AnsiToWide(e.what());
    } catch (...) {
        outcome.errorText = L"unknown exception";
    }
    // A step threw: the post failed as any other.
    const std::wstring detail = outcome.errorText;
    if (posting) {
        host.ReportResult(false);
    }
    return fail(kPostFailed, detail);
}
