/*
 * Builds the update run's exception texts and turns a caught exception into the run's last log
 * lines. Each constructor stores its fields through SetInfo and then composes the what() text from
 * them. Only the one-argument constructor sets m_information, and LogRunOutcome tests that flag
 * rather than the code. RunUpdateSteps catches std::exception, then the shared library's
 * CException, then anything else, so every throw from a step ends in outcome lines.
 */
#include "CWndMain/UpdateException.h"

#include "CWndMain/UpdaterUtil.h"
#include "foundation/CBaseDebug.h"
#include "foundation/Exception.h"
#include "foundation/PathUtil.h"

namespace utl {
namespace exception {

Exception::Exception(const std::wstring& message) {
    // The empty source path leaves the file name empty.
    SetInfo(message, "", -1, kInformationCode);
    m_information = true;
    // The information text ends in "(-1)" and has no file line.
    m_text = ToNarrowString(L"Exception : " + message + L"(-1)");
}

Exception::Exception(const std::wstring& message, const char* sourcePath, int32_t line) {
    SetInfo(message, sourcePath, line, kErrorCode);
    m_text = ToNarrowString(L"Exception : " + message + L"\r\nFile : " + m_file + L"(" + std::to_wstring(line) + L")");
}

Exception::Exception(const std::wstring& message, int32_t code, const char* sourcePath, int32_t line) {
    SetInfo(message, sourcePath, line, code);
    m_text = ToNarrowString(L"Exception : " + message + L"(" + std::to_wstring(code) + L")\r\nFile : " + m_file +
                            L"(" + std::to_wstring(line) + L")");
}

void Exception::SetInfo(const std::wstring& message, const char* sourcePath, int32_t line, int32_t code) {
    m_message = message;
    // A null path counts as empty; slashes become backslashes so a __FILE__ written with '/' also
    // reduces to its last part.
    std::wstring path = ToWideString(std::string(sourcePath != nullptr ? sourcePath : ""));
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    m_file = GetFileName(path);
    m_line = line;
    m_code = code;
}

} // namespace exception
} // namespace utl

std::wstring GetExceptionText(const std::exception& error) {
    return ToWideString(std::string(error.what()));
}

std::wstring GetExceptionMessage(const std::exception& error) {
    // One of ours gives its bare message, without the "Exception : " prefix or the file line.
    if (const auto* own = dynamic_cast<const utl::exception::Exception*>(&error)) {
        return own->Message();
    }
    return GetExceptionText(error);
}

void LogRunOutcome(const std::exception& error) {
    const auto* own = dynamic_cast<const utl::exception::Exception*>(&error);
    // Every other exception, including one of ours with an error code, is logged as an error with
    // its full text.
    if (own != nullptr && own->IsInformation()) {
        DebugLog() << L"■情報 : " << GetExceptionMessage(error) << EndLine;
        return;
    }
    DebugLog() << L"◆エラーが発生しました" << EndLine;
    DebugLog() << GetExceptionText(error) << EndLine;
}

void RunUpdateSteps(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const std::exception& error) {
        LogRunOutcome(error);
    } catch (const utl::exception::CException& error) {
        DebugLog() << L"◆エラーが発生しました" << EndLine;
        DebugLog() << error.text << EndLine;
    } catch (...) {
        DebugLog() << L"◆エラーが発生しました" << EndLine;
        DebugLog() << L"例外が発生しました。" << EndLine;
    }
}
