#pragma once
// Owners of the system's handles. Each kind knows its empty value and its one close call, so a handle
// is closed exactly once, by the call that fits it, on every way out of a scope.
//
// Thread use: an owner is used by one thread at a time; the handle itself may be shared as the system
// allows (an event set from another thread, say).

#include <windows.h>

#include <commctrl.h>
#include <wininet.h>

#include <utility>

namespace handle_kinds {

// Files, pipes and devices opened with CreateFileW: INVALID_HANDLE_VALUE when empty.
struct File {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Close(Type handle) { return CloseHandle(handle) != FALSE; }
};

// Events, threads, processes and other kernel objects: null when empty.
struct Kernel {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return CloseHandle(handle) != FALSE; }
};

// FindFirstFileW searches.
struct Find {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Close(Type handle) { return FindClose(handle) != FALSE; }
};

// WinInet sessions, connections, requests and URLs.
struct Internet {
    using Type = HINTERNET;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return InternetCloseHandle(handle) != FALSE; }
};

// Fonts, bitmaps, brushes, pens and regions; one selected into a DC is selected out before its holder ends.
template <typename T> struct GdiObject {
    using Type = T;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DeleteObject(handle) != FALSE; }
};

// Device contexts made with CreateCompatibleDC or CreateDCW (not those of GetDC).
struct MemoryDc {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DeleteDC(handle) != FALSE; }
};

// Libraries loaded with LoadLibraryW.
struct Module {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return FreeLibrary(handle) != FALSE; }
};

// Windows, destroyed on the thread that made them (a child goes with its parent).
struct Window {
    using Type = HWND;
    static Type Empty() { return nullptr; }
    static bool Close(Type window) { return DestroyWindow(window) != FALSE; }
};

// Menus not attached to a window (a window destroys its own menu).
struct Menu {
    using Type = HMENU;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DestroyMenu(handle) != FALSE; }
};

// Accelerator tables made with CreateAcceleratorTableW or loaded with LoadAcceleratorsW.
struct AcceleratorTable {
    using Type = HACCEL;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DestroyAcceleratorTable(handle) != FALSE; }
};

// Cursors made with CreateCursor (never a shared one of LoadCursorW, which must not be destroyed).
struct Cursor {
    using Type = HCURSOR;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DestroyCursor(handle) != FALSE; }
};

// Icons made with CreateIconIndirect or ExtractIconW (never a shared one of LoadIconW).
struct Icon {
    using Type = HICON;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return DestroyIcon(handle) != FALSE; }
};

// Image lists until a list view takes them over: one made without LVS_SHAREIMAGELISTS destroys its own.
struct ImageList {
    using Type = HIMAGELIST;
    static Type Empty() { return nullptr; }
    static bool Close(Type handle) { return ImageList_Destroy(handle) != FALSE; }
};

// Memory the system allocated with LocalAlloc for the caller (FormatMessageW, CommandLineToArgvW).
template <typename T> struct LocalMemory {
    using Type = T*;
    static Type Empty() { return nullptr; }
    static bool Close(Type memory) { return LocalFree(memory) == nullptr; }
};

// Memory the system allocated with CoTaskMemAlloc for the caller (the item list SHBrowseForFolderW gives).
template <typename T> struct CoTaskMemory {
    using Type = T*;
    static Type Empty() { return nullptr; }
    static bool Close(Type memory) {
        CoTaskMemFree(memory);
        return true;
    }
};

// Memory from GlobalAlloc that no one took over (the clipboard owns what SetClipboardData accepted).
struct GlobalMemory {
    using Type = HGLOBAL;
    static Type Empty() { return nullptr; }
    static bool Close(Type memory) { return GlobalFree(memory) == nullptr; }
};

} // namespace handle_kinds

template <typename Kind> class CHandle {
public:
    using Type = typename Kind::Type;

    CHandle() = default;
    explicit CHandle(Type handle) : m_handle(handle) {}
    ~CHandle() { Close(); }
    CHandle(CHandle&& other) noexcept : m_handle(other.Release()) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    Type Get() const { return m_handle; }
    bool IsValid() const { return m_handle != Kind::Empty(); }
    explicit operator bool() const { return IsValid(); }

    // Gives the handle up without closing it.
    Type Release() { return std::exchange(m_handle, Kind::Empty()); }
    // Closes the held handle and takes the new one.
    void Reset(Type handle = Kind::Empty()) {
        Close();
        m_handle = handle;
    }
    // Closes now; false when the close call failed (for a file, a write the system held back may fail here).
    bool Close() {
        const Type handle = Release();
        return handle == Kind::Empty() || Kind::Close(handle);
    }

private:
    Type m_handle = Kind::Empty();
};

using CFileHandle = CHandle<handle_kinds::File>;
using CKernelHandle = CHandle<handle_kinds::Kernel>;
using CEventHandle = CKernelHandle;
using CThreadHandle = CKernelHandle;
using CFindHandle = CHandle<handle_kinds::Find>;
using CInternetHandle = CHandle<handle_kinds::Internet>;
template <typename T> using CGdiObject = CHandle<handle_kinds::GdiObject<T>>;
using CMemoryDc = CHandle<handle_kinds::MemoryDc>;
using CModuleHandle = CHandle<handle_kinds::Module>;
using CWindowHandle = CHandle<handle_kinds::Window>;
using CMenuHandle = CHandle<handle_kinds::Menu>;
using CAcceleratorTable = CHandle<handle_kinds::AcceleratorTable>;
using CCursorHandle = CHandle<handle_kinds::Cursor>;
using CIconHandle = CHandle<handle_kinds::Icon>;
using CImageListHandle = CHandle<handle_kinds::ImageList>;
template <typename T> using CLocalMemory = CHandle<handle_kinds::LocalMemory<T>>;
template <typename T> using CCoTaskMemory = CHandle<handle_kinds::CoTaskMemory<T>>;
using CGlobalMemory = CHandle<handle_kinds::GlobalMemory>;

// A window's DC from GetDC (a null window: the screen's), released to that window: ReleaseDC needs the
// window as well as the DC, and a DC of GetDC must never go to DeleteDC.
class CWindowDc {
public:
    explicit CWindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~CWindowDc() {
        if (m_dc != nullptr) {
            ReleaseDC(m_window, m_dc);
        }
    }
    CWindowDc(const CWindowDc&) = delete;
    CWindowDc& operator=(const CWindowDc&) = delete;

    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// An unnamed event; throws utl::exception::CException ("CreateEventW" with the system's error) when
// the system gives none, so no caller waits on or sets a null handle.
CEventHandle CreateEventOrThrow(bool manualReset, bool initiallySet);
