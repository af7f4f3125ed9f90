/*
 * Runs a step under a catch-all: a CException logs its message, a standard exception logs its
 * what() converted from ANSI, and anything else logs "unknown exception", each as one error line;
 * only a normal return gives true.
 */
#include "foundation/Guarded.h"

#include "foundation/CBaseDebug.h"
#include "foundation/Exception.h"
#include "foundation/StringUtil.h"

#include <exception>

namespace {

void LogFailure(const std::wstring& name, const std::wstring& what) {
    DebugLog() << L"Error : " << name << L" : " << what << EndLine;
}

} // namespace

bool RunGuarded(const std::wstring& name, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const utl::exception::CException& e) {
        LogFailure(name, e.message);
    } catch (const std::exception& e) {
        LogFailure(name, AnsiToWide(e.what()));
    } catch (...) {
        LogFailure(name, L"unknown exception");
    }
    return false;
}
