/*
 * Builds two accelerator tables, "main" and "common", from accel.ini in the program folder, and
 * writes a default file first when none exists. Each section line has the form command=keys.
 * BuildTable keeps only lines whose command lies in 1..65535 and whose keys ParseAcceleratorKey
 * can read; all other lines are dropped silently. The tables live in atomic slots, so a worker
 * thread can build them while the UI thread reads the handles. Replace swaps a new table in and
 * hands the old one to a holder that destroys it, and DestroyAccelerators empties both slots.
 */
#include "app/Accelerators.h"

#include "app/resource.h"
#include "foundation/CWorkerThread.h"
#include "foundation/Handles.h"
#include "foundation/PathUtil.h"
#include "foundation/StringUtil.h"
#include "foundation/TextFile.h"

#include <atomic>
#include <cwctype>
#include <memory>
#include <vector>

namespace {

// Null until a build finishes, and null again for a section with no valid line.
std::atomic<HACCEL> g_main{nullptr};
std::atomic<HACCEL> g_shared{nullptr};

struct NamedKey {
    const wchar_t* name;
    WORD key;
};

// Names are in lower case because ParseAcceleratorKey lowers the text before matching; "esc" and
// "escape" are both VK_ESCAPE.
const NamedKey kNamedKeys[] = {
    {L"space", VK_SPACE},   {L"enter", VK_RETURN},  {L"tab", VK_TAB},       {L"escape", VK_ESCAPE},
    {L"esc", VK_ESCAPE},    {L"left", VK_LEFT},     {L"right", VK_RIGHT},   {L"up", VK_UP},
    {L"down", VK_DOWN},     {L"home", VK_HOME},     {L"end", VK_END},       {L"pageup", VK_PRIOR},
    {L"pagedown", VK_NEXT}, {L"insert", VK_INSERT}, {L"delete", VK_DELETE}, {L"back", VK_BACK},
};

// Written only when accel.ini is missing. Its section names are the two that BuildAccelerators
// reads.
const wchar_t kDefaultFile[] = L"[main]\r\n"
                               L"302=Space\r\n"
                               L"8100=Ctrl+O\r\n"
                               L"8320=Left\r\n"
                               L"8321=Right\r\n"
                               L"8875=Alt+Enter\r\n"
                               L"8960=Ctrl+S\r\n"
                               L"[common]\r\n"
                               L"8800=Ctrl+P\r\n"
                               L"8810=Ctrl+D\r\n"
                               L"8820=Ctrl+I\r\n"
                               L"8830=Ctrl+L\r\n"
                               L"8840=Ctrl+M\r\n"
                               L"8860=Ctrl+G\r\n";

// The key=value lines of a section, through the profile functions.
std::vector<std::wstring> SectionLines(const std::wstring& path, const wchar_t* section) {
    // Starts with 4096 characters and doubles the buffer until the section fits.
    std::wstring buffer(4096, L'\0');
    for (;;) {
        const DWORD length =
            GetPrivateProfileSectionW(section, &buffer[0], static_cast<DWORD>(buffer.size()), path.c_str());
        // When a section does not fit, the profile call returns size minus 2, so a result that
        // reaches size minus 2 may be cut short. For example, 4094 out of 4096 reads again with
        // 8192.
        if (length + 2 < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // Lines in the buffer are separated by single null characters.
    return Split(buffer, std::wstring(1, L'\0'), true);
}

CAcceleratorTable BuildTable(const std::wstring& path, const wchar_t* section) {
    std::vector<ACCEL> table;
    for (const std::wstring& line : SectionLines(path, section)) {
        const auto equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            continue;
        }
        const int command = ToIntOrZero(line.substr(0, equals));
        ACCEL accel = {};
        // ACCEL.cmd is a WORD, so a command outside 1..65535 is skipped rather than cut down to 16
        // bits.
        if (command > 0 && command <= 0xFFFF && ParseAcceleratorKey(line.substr(equals + 1), accel)) {
            accel.cmd = static_cast<WORD>(command);
            table.push_back(accel);
        }
    }
    // With no valid line the slot gets null rather than an empty table, so readers must accept
    // null.
    return CAcceleratorTable(table.empty() ? nullptr
                                           : CreateAcceleratorTableW(table.data(), static_cast<int>(table.size())));
}

void Replace(std::atomic<HACCEL>& slot, CAcceleratorTable table) {
    // The table that leaves the slot is destroyed here.
    CAcceleratorTable old(slot.exchange(table.Release()));
}

} // namespace

// fVirt starts as FVIRTKEY, so every key is a virtual-key code. Each part before the last must be
// ctrl, shift or alt, and the last part is the key. For example, "Ctrl+Shift+F5" gives
// FCONTROL|FSHIFT with VK_F5, while "Ctrl+Win+A" fails. On failure accel may already be partly
// written.
bool ParseAcceleratorKey(const std::wstring& text, ACCEL& accel) {
    accel.fVirt = FVIRTKEY;
    std::vector<std::wstring> parts = Split(ToLower(text), L"+", true);
    if (parts.empty()) {
        return false;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == L"ctrl") {
            accel.fVirt |= FCONTROL;
        } else if (parts[i] == L"shift") {
            accel.fVirt |= FSHIFT;
        } else if (parts[i] == L"alt") {
            accel.fVirt |= FALT;
        } else {
            return false;
        }
    }
    const std::wstring& key = parts.back();
    // A letter or digit is its own virtual-key code in upper case: "ctrl+o" gives 'O'.
    if (key.size() == 1 && ((key[0] >= L'a' && key[0] <= L'z') || (key[0] >= L'0' && key[0] <= L'9'))) {
        accel.key = static_cast<WORD>(towupper(key[0]));
        return true;
    }
    // F1 to F24 have consecutive codes starting at VK_F1: "f12" gives VK_F1 + 11. "f0" and "f25"
    // fall through to the named keys and match none of them.
    if (key.size() >= 2 && key[0] == L'f') {
        const int number = ToIntOrZero(key.substr(1));
        if (number >= 1 && number <= 24) {
            accel.key = static_cast<WORD>(VK_F1 + number - 1);
            return true;
        }
    }
    for (const NamedKey& named : kNamedKeys) {
        if (key == named.name) {
            accel.key = named.key;
            return true;
        }
    }
    return false;
}

// Reads the file on the calling thread. The main slot is replaced before the common one, so for a
// moment a reader may see a new main table beside the old common one.
void BuildAccelerators(const std::wstring& programFolder) {
    const std::wstring path = programFolder + L"\\accel.ini";
    CreateUtf16FileIfMissing(path, kDefaultFile);
    Replace(g_main, BuildTable(path, L"main"));
    Replace(g_shared, BuildTable(path, L"common"));
}

void StartBuildingAccelerators(const std::wstring& programFolder) {
    // programFolder is captured by value because the worker runs after this call has returned.
    GetProgramWorkers().Start({L"BuildAccelerators", false}, [programFolder] { BuildAccelerators(programFolder); });
}

HACCEL GetMainAccelerator() {
    return g_main;
}
HACCEL GetSharedAccelerator() {
    return g_shared;
}

// Swapping in empty tables leaves both slots null and destroys the tables they held.
void DestroyAccelerators() {
    Replace(g_main, CAcceleratorTable());
    Replace(g_shared, CAcceleratorTable());
}
