/*
 * Turns the page's events and the program's state into plain decisions and script strings: where a
 * navigation goes from the modifier keys and modes, the command of an app link, quiet wrapping of
 * scripts, the caption and the calls on the page object vp. Every function works only from its
 * arguments and shares no state.
 */
#include "windows/VideoInfoLinks.h"

#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "windows/VideoInfoPage.h"

// The inner quotes are escaped as \' so that the div's HTML stays inside the script's
// single-quoted literal.
const wchar_t kExchangeElementScript[] =
    L"document.body.insertAdjacentHTML('AfterEnd', '<div id=\\'exchange\\' style=\\'display:none;\\'></div>');";

NavigationDecision DecideNavigation(bool ctrl, bool shift, bool programNavigation, bool openInside,
                                    bool viewCanShow) {
    NavigationDecision decision;
    // Shift sends any navigation outside, and so does a click the program did not start while
    // links open outside.
    if (shift || (!ctrl && !programNavigation && !openInside)) {
        decision.cancel = decision.openOutside = true;
        return decision;
    }
    if (ctrl) {
        decision.setOpenInside = true;
    }
    decision.clearProgramNavigation = true;
    // Inside, such a target would leave the window empty and the page's information lost.
    decision.cancel = decision.openOutside = !viewCanShow;
    return decision;
}

bool ParseAppLink(const std::wstring& url, std::wstring& command) {
    static const wchar_t kScheme[] = L"velaplayer:";
    if (url.compare(0, wcslen(kScheme), kScheme) != 0) {
        return false;
    }
    command = url.substr(wcslen(kScheme));
    ReplaceAll(command, L"%20", L" ");
    ReplaceAll(command, L"%26", L"&");
    ReplaceAll(command, L"%3d", L"=");
    return true;
}

std::wstring PrepareQuietScript(const std::wstring& text, bool& quiet) {
    static const wchar_t kSilent[] = L"%__SILENT__%";
    quiet = text.find(kSilent) != std::wstring::npos;
    if (!quiet) {
        return text;
    }
    std::wstring script = text;
    ReplaceAll(script, kSilent, L"");
    // For "a();%__SILENT__%" the result is "try{a();}catch(e){}".
    return L"try{" + script + L"}catch(e){}";
}

bool IsGeneratedPageUrl(const std::wstring& url) {
    // C:\dir\temp.html matches, but C:/dir/temp.html does not, because a backslash must come right
    // before the name.
    return RegexMatch(url, L".*\\\\temp.html$");
}

std::wstring MakeInfoWindowCaption(const std::wstring& title, bool openInside) {
    return openInside ? title + L" : \x25BD" : title;
}

std::wstring MakeMediaStateScript(const std::wstring& state) {
    return L"vp.onChangeMediaState(\"" + state + L"\");";
}

std::wstring MakePlayCMScript(const std::wstring& clipPath) {
    // A path C:\a.flv is written as "C:\\a.flv", which the string literal reads back as C:\a.flv.
    return L"vp.onPlayCM(\"" + DoubleBackslashes(clipPath) + L"\");";
}

std::wstring MakeReceiveCommentScript(int viewCount, int lastRes, int mylistCount) {
    return L"vp.onReceiveComment(" + std::to_wstring(viewCount) + L"," + std::to_wstring(lastRes) + L"," +
           std::to_wstring(mylistCount) + L")";
}
