/*
 * Turns clicks on the comment-post window's colour, size, position, 184 and sage buttons into
 * edits of a space-separated command text, and reads the text back to tell which buttons should
 * look pressed. ApplyCommandButton adds and removes words through AddCommandWord and
 * RemoveCommandWord. GetCommandButtonState reads the text through ParseCommandColor and
 * ParseCommandFlags and matches the results against the colour table and a flag table.
 * DecideEnterAction maps Enter with Shift and Ctrl to posting, a line break or nothing.
 */
#include "windows/CommentPostCommand.h"

#include "engine/CommentCommand.h"
#include "engine/CommentRecord.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "windows/CommentPostResource.h"

const wchar_t kPremiumNote[] = L"\n※プレミアム専用";

const std::vector<CommentPostColorButton>& GetCommentPostColorButtons() {
    // GetCommandButtonState takes the first entry whose colour value equals the parsed colour.
    static const std::vector<CommentPostColorButton> buttons = {
        {IDC_POST_COLOR_WHITE, L"white.bmp", L"白", false, 0xFFFFFF},
        {IDC_POST_COLOR_RED, L"red.bmp", L"赤", false, 0x0000FF},
        {IDC_POST_COLOR_PINK, L"pink.bmp", L"ピンク", false, 0x8080FF},
        {IDC_POST_COLOR_ORANGE, L"orange.bmp", L"オレンジ", false, 0x00CCFF},
        {IDC_POST_COLOR_YELLOW, L"yellow.bmp", L"黄色", false, 0x00FFFF},
        {IDC_POST_COLOR_GREEN, L"green.bmp", L"緑", false, 0x00FF00},
        {IDC_POST_COLOR_CYAN, L"cyan.bmp", L"水色", false, 0xFFFF00},
        {IDC_POST_COLOR_BLUE, L"blue.bmp", L"青", false, 0xFF0000},
        {IDC_POST_COLOR_PURPLE, L"purple.bmp", L"紫", false, 0xFF00C0},
        {IDC_POST_COLOR_BLACK, L"black.bmp", L"黒", false, 0x000000},
        {IDC_POST_COLOR_WHITE2, L"velavelawhite.bmp", L"ベラベラホワイト", true, 0x99CCCC},
        {IDC_POST_COLOR_RED2, L"truered.bmp", L"トゥルーレッド", true, 0x3300CC},
        {IDC_POST_COLOR_ORANGE2, L"passionorange.bmp", L"パッションオレンジ", true, 0x0066FF},
        {IDC_POST_COLOR_YELLOW2, L"madyellow.bmp", L"マッドイエロー", true, 0x009999},
        {IDC_POST_COLOR_GREEN2, L"elementalgreen.bmp", L"エレメンタルグリーン", true, 0x66CC00},
        {IDC_POST_COLOR_BLUE2, L"marineblue.bmp", L"マリンブルー", true, 0xFCFF33},
        {IDC_POST_COLOR_PURPLE2, L"nobleviolet.bmp", L"ノーブルバイオレット", true, 0xCC3366},
    };
    return buttons;
}

namespace {

void DropLeadingBlank(std::wstring& text) {
    // Only one leading space is removed.
    if (!text.empty() && text.front() == L' ') {
        text.erase(0, 1);
    }
}

bool IsColorWord(const std::wstring& word) {
    return ContainsString(GetColorNameList(), word);
}

bool HasWord(const std::wstring& text, const std::wstring& word) {
    // Padding both strings with spaces makes a word at either end match too, and rules out part of
    // a word: "red big" has "red" but not "re".
    return (L" " + text + L" ").find(L" " + word + L" ") != std::wstring::npos;
}

} // namespace

std::wstring RemoveCommandWord(std::wstring text, const std::wstring& word) {
    // The word goes into the pattern unescaped; the neighbouring characters are kept. E.g. taking
    // "red" from "184 red big" gives "184  big", which the next line turns into "184 big".
    RegexReplace(text, L"(^|\\W)" + word + L"($|\\W)", L"$1$2");
    ReplaceAll(text, L"  ", L" ");
    DropLeadingBlank(text);
    return text;
}

std::wstring AddCommandWord(std::wstring text, const std::wstring& word) {
    // A colour word first removes every colour already in the text, so the text holds at most the
    // one added. The word is appended without checking whether it is already there.
    if (IsColorWord(word)) {
        for (const std::wstring& color : GetColorNameList()) {
            text = RemoveCommandWord(text, color);
        }
        DropLeadingBlank(text);
    }
    // E.g. "big" plus "red" gives "big red".
    if (!text.empty() && text.back() != L' ') {
        text += L' ';
    }
    return text + word;
}

std::wstring ApplyCommandButton(const std::wstring& text, int id, bool checked) {
    if (id >= IDC_POST_COLOR_FIRST && id <= IDC_POST_COLOR_LAST) {
        const std::wstring name = GetColorName(id - IDC_POST_COLOR_FIRST);
        if (name.empty()) {
            return text;
        }
        // A second click takes the colour off again.
        return HasWord(text, name) ? RemoveCommandWord(text, name) : AddCommandWord(text, name);
    }
    switch (id) {
    case IDC_POST_SIZE_SMALL:
    case IDC_POST_SIZE_MEDIUM:
    case IDC_POST_SIZE_BIG: {
        // Medium and naka mean neither word, so both size words are removed first and only small
        // or big is added back.
        const std::wstring rest = RemoveCommandWord(RemoveCommandWord(text, L"small"), L"big");
        return id == IDC_POST_SIZE_SMALL ? AddCommandWord(rest, L"small")
               : id == IDC_POST_SIZE_BIG ? AddCommandWord(rest, L"big")
                                         : rest;
    }
    case IDC_POST_POS_SHITA:
    case IDC_POST_POS_NAKA:
    case IDC_POST_POS_UE: {
        const std::wstring rest = RemoveCommandWord(RemoveCommandWord(text, L"shita"), L"ue");
        return id == IDC_POST_POS_SHITA ? AddCommandWord(rest, L"shita")
               : id == IDC_POST_POS_UE  ? AddCommandWord(rest, L"ue")
                                        : rest;
    }
    case IDC_POST_184:
        // The 184 and sage words follow the check box state rather than toggling.
        return checked ? AddCommandWord(text, L"184") : RemoveCommandWord(text, L"184");
    case IDC_POST_SAGE:
        return checked ? AddCommandWord(text, L"sage") : RemoveCommandWord(text, L"sage");
    default:
        return text;
    }
}

CommandButtonState GetCommandButtonState(const std::wstring& text) {
    CommandButtonState state;
    const COLORREF color = ParseCommandColor(text);
    for (const CommentPostColorButton& button : GetCommentPostColorButtons()) {
        if (button.color == color) {
            state.colorButton = button.id;
            break;
        }
    }
    struct FlagButton {
        CommentFlags flag;
        int id;
    };
    static const FlagButton flagButtons[] = {
        {comment_flags::kSmall, IDC_POST_SIZE_SMALL}, {comment_flags::kMedium, IDC_POST_SIZE_MEDIUM},
        {comment_flags::kBig, IDC_POST_SIZE_BIG},     {comment_flags::kShita, IDC_POST_POS_SHITA},
        {comment_flags::kNaka, IDC_POST_POS_NAKA},    {comment_flags::kUe, IDC_POST_POS_UE},
        {comment_flags::k184, IDC_POST_184},          {comment_flags::kSage, IDC_POST_SAGE},
    };
    // Buttons are added to ticked in the order of flagButtons.
    const CommentFlags flags = ParseCommandFlags(text);
    for (const FlagButton& button : flagButtons) {
        if ((flags & button.flag) != 0) {
            state.ticked.push_back(button.id);
        }
    }
    return state;
}

EnterAction DecideEnterAction(bool shift, bool control, bool needControl) {
    // Shift alone always breaks the line. Otherwise, when needControl is set, only Ctrl+Enter
    // posts, and when it is not, only plain Enter posts; Shift+Ctrl does nothing either way.
    if (shift && !control) {
        return EnterAction::InsertLineBreak;
    }
    if (needControl) {
        return control && !shift ? EnterAction::Post : EnterAction::Nothing;
    }
    return !shift && !control ? EnterAction::Post : EnterAction::Nothing;
}
