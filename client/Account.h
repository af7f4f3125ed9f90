#pragma once
// The service account: the login, and the fetch of a video's API data that logs in again (asking for
// the account when there is none) when the reply says the session is not logged in.
//
// The account belongs to the application, which decides how the user is asked for it (IAccountSource).
// The session lives in WinInet's cookie store; no code here sets or sends a cookie.
//
// Thread use: a worker thread; GetFlvDataFromHtml blocks while the account source asks the user.

#include <windows.h>

#include <string>

// The questions the client puts to the application about the account. Called on the fetching thread,
// which an implementation may block (while it asks the user).
class IAccountSource {
public:
    virtual ~IAccountSource() = default;
    // The stored account; empty when none is stored.
    virtual std::wstring GetMail() = 0;
    virtual std::wstring GetPassword() = 0;
    // True while the user is being asked for the account (another fetch may have asked).
    virtual bool IsAsking() = 0;
    // Tells the user that the account is missing and lets them enter it.
    virtual void AskForAccount() = 0;
    // The pause between two looks at the account while the user is asked. A source whose fetch may be
    // stopped throws from it; nothing here holds a handle or a lock across it.
    virtual void Wait(DWORD milliseconds) = 0;
};

// Form fields of the login POST (application/x-www-form-urlencoded, UTF-8) to GetSecureLoginUrl().
extern const wchar_t kLoginMailField[];
extern const wchar_t kLoginPasswordField[];

// Posts the account to the login form. Logs "ログイン中..." and then "ログインに成功しました", or
// "Error : Login()" when the exchange failed or the page it leads to still offers the login form. One
// attempt, never repeated here.
bool Login(const std::wstring& mail, const std::wstring& password);

// The video's API data (GetFlvData). When the reply says the login has lapsed: logs "ログインしていません";
// when the source holds no account, has it asked for (unless the user is asked already) and looks
// again every 500 ms while the user is asked; then logs in and fetches again. Empty on failure, with
// "ログイン情報が入力されていません", "FLVデータの再取得に失敗しました。" or "ログイン状態の再確認に失敗しました。"
// in the log.
std::wstring GetFlvDataFromHtml(const std::wstring& videoId, const std::wstring& country, IAccountSource& account);
