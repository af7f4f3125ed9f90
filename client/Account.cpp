/*
 * Fetches a video's API data and, when the reply marks it closed (not logged in), gets the account
 * from the IAccountSource, posts it to the login form and fetches once more. GetAccount asks the
 * source only when it holds no account, then polls it while a question is open, so concurrent
 * fetches share one question. Login accepts only a reply page that CheckLoginPage approves.
 */
#include "client/Account.h"

#include "client/FlvData.h"
#include "client/HttpAccess.h"
#include "client/ServiceUrls.h"
#include "client/WatchPage.h"
#include "foundation/CBaseDebug.h"
#include "foundation/StringUtil.h"
#include "foundation/UrlEncode.h"

#include <wininet.h>

const wchar_t kLoginMailField[] = L"mail";
const wchar_t kLoginPasswordField[] = L"password";

namespace {

const DWORD kAccountPollMs = 500;

bool ReadAccount(IAccountSource& account, std::wstring& mail, std::wstring& password) {
    mail = account.GetMail();
    password = account.GetPassword();
    return !mail.empty() && !password.empty();
}

// The account, asking the user for it when the source holds none; false when it is still missing.
bool GetAccount(IAccountSource& account, std::wstring& mail, std::wstring& password) {
    if (ReadAccount(account, mail, password)) {
        return true;
    }
    // A question already put (another download asked) is waited for, not put a second time.
    if (!account.IsAsking()) {
        account.AskForAccount();
    }
    // Ends once an account is stored or the question is closed, for example when the user cancels.
    while (!ReadAccount(account, mail, password) && account.IsAsking()) {
        account.Wait(kAccountPollMs);
    }
    // Read once more: the account may be stored between the loop's last read and its IsAsking
    // check.
    return ReadAccount(account, mail, password);
}

} // namespace

bool Login(const std::wstring& mail, const std::wstring& password) {
    DebugLog() << L"ログイン中..." << EndLine;
    // Each value is url-encoded, so an "&" or "=" in the mail or password stays inside its own
    // field.
    const std::wstring form = std::wstring(kLoginMailField) + L"=" + UrlEncode(mail) + L"&" + kLoginPasswordField +
                              L"=" + UrlEncode(password);
    std::string reply;
    // The service answers with the page it leads to; a refused login shows the form again.
    if (!PostURLData(GetSecureLoginUrl(), L"application/x-www-form-urlencoded", WideToUtf8(form), reply) ||
        reply.empty() || !CheckLoginPage(Utf8ToWide(reply))) {
        DebugLog() << L"Error : Login()" << EndLine;
        return false;
    }
    DebugLog() << L"ログインに成功しました" << EndLine;
    return true;
}

std::wstring GetFlvDataFromHtml(const std::wstring& videoId, const std::wstring& country, IAccountSource& account) {
    std::wstring data = GetFlvData(videoId, country, INTERNET_FLAG_EXISTING_CONNECT);
    if (data.empty()) {
        DebugLog() << L"Error : GetFlvData()" << EndLine;
        return data;
    }
    if (!IsClosed(data)) {
        return data;
    }
    DebugLog() << L"ログインしていません" << EndLine;
    std::wstring mail;
    std::wstring password;
    if (!GetAccount(account, mail, password)) {
        DebugLog() << L"ログイン情報が入力されていません" << EndLine;
        return std::wstring();
    }
    if (!Login(mail, password)) {
        return std::wstring();
    }
    // INTERNET_FLAG_RELOAD fetches from the server, not the cache, so the logged-out reply is not
    // handed back again.
    data = GetFlvData(videoId, country, INTERNET_FLAG_RELOAD);
    if (data.empty()) {
        DebugLog() << L"FLVデータの再取得に失敗しました。" << EndLine;
        return data;
    }
    // Still closed after a successful login: no second login is tried, so a refused account cannot
    // loop.
    if (IsClosed(data)) {
        DebugLog() << L"ログイン状態の再確認に失敗しました。" << EndLine;
        return std::wstring();
    }
    return data;
}
