#pragma once
// What the video-information page and the program say to each other, as plain code: where a
// navigation goes, the command of a "velaplayer:" link, quiet scripts, the script texts the program
// calls on the page's object vp, and the window's caption.
//
// Thread use: any thread (no shared state).

#include <string>

// What happens to one navigation of the page that is not a "velaplayer:" link.
struct NavigationDecision {
    bool cancel = false;        // the page stays
    bool openOutside = false;   // the target goes to the user's browser
    bool setOpenInside = false; // links open inside from now on (the caption shows it)
    bool clearProgramNavigation = false;
};
// ctrl and shift count only while the window is active; programNavigation: the program started it;
// viewCanShow: the view shows the target itself (a web address it cannot: that goes outside, and the
// page stays, where it would have gone inside).
NavigationDecision DecideNavigation(bool ctrl, bool shift, bool programNavigation, bool openInside,
                                    bool viewCanShow);

// The command line of a "velaplayer:" link (the prefix exact, at the start) with "%20", "%26" and
// "%3d" (that letter case only) made a blank, "&" and "=", each pass left to right. False for any
// other URL.
bool ParseAppLink(const std::wstring& url, std::wstring& command);

// A script text holding "%__SILENT__%" anywhere runs without it, inside "try{" ... "}catch(e){}",
// and reports no failure (quiet); any other text runs as it is.
std::wstring PrepareQuietScript(const std::wstring& text, bool& quiet);

// The program's own page: a URL that ends in a backslash and "temp.html".
bool IsGeneratedPageUrl(const std::wstring& url);

// The window's caption: the title, and " : ▽" while links open inside.
std::wstring MakeInfoWindowCaption(const std::wstring& title, bool openInside);

// The statement that gives every generated page its hidden "exchange" element after its body.
extern const wchar_t kExchangeElementScript[];
// The page's functions the program calls.
std::wstring MakeMediaStateScript(const std::wstring& state); // "Running", "Paused" or "Stopped"
std::wstring MakePlayCMScript(const std::wstring& clipPath);  // every "\" of the path doubled
std::wstring MakeReceiveCommentScript(int viewCount, int lastRes, int mylistCount);
