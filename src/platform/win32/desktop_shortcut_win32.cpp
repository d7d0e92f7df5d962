// The shell link is written through IShellLinkW and saved through IPersistFile, the shell's own
// interfaces, into the folder the shell calls the desktop (SHGetKnownFolderPath follows a desktop
// redirected into a synchronised folder).

#include <windows.h>
// The shell headers need windows.h first.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/desktop_shortcut.h"
#include "platform/process_info.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

constexpr const wchar_t* SHORTCUT_NAME = L"Corvale.lnk";
constexpr const wchar_t* OLD_SHORTCUT_NAME = L"Questmate.lnk";

std::string utf8(const std::filesystem::path& path) {
    return win32::to_utf8(path.wstring());
}

std::string hresult_text(HRESULT hr) {
    char code[32];
    std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
    return win32::error_text(static_cast<DWORD>(hr)) + " [" + code + "]";
}

std::filesystem::path real_desktop_folder() {
    PWSTR found = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &found);
    std::filesystem::path desktop = SUCCEEDED(hr) && found != nullptr ? found : L"";
    ::CoTaskMemFree(found);
    std::error_code ec;
    if (SUCCEEDED(hr) && !desktop.empty() && std::filesystem::is_directory(desktop, ec))
        return desktop;
    const std::string why = FAILED(hr) ? hresult_text(hr) : "'" + utf8(desktop) + "' is no folder";
    std::printf("[WARNING] Could not read real Desktop path from registry, falling back: %s\n",
                why.c_str());
    return home_folder() / "Desktop";
}

void remove_old_shortcut(const std::filesystem::path& desktop) {
    const std::filesystem::path old = desktop / OLD_SHORTCUT_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(old, ec))
        return;
    if (std::filesystem::remove(old, ec) && !ec) {
        std::printf("Removed old shortcut: %s\n", utf8(old).c_str());
    } else {
        std::printf("[WARNING] Could not remove old shortcut %s: %s\n", utf8(old).c_str(),
                    ec.message().c_str());
    }
}

// COM on this thread for the call, unless it is already set up in another model (Qt's main
// thread is an OLE apartment; then ours is not needed).
class ComScope {
  public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return hr_; }

  private:
    HRESULT hr_;
};

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p != nullptr)
            p->Release();
    }
};

// The error text, or "" when the link was saved.
std::string save_link(const std::filesystem::path& link_path,
                      const std::filesystem::path& executable) {
    ComScope com;
    if (!com.usable())
        return "COM is unavailable: " + hresult_text(com.result());
    Released<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link.p));
    if (FAILED(hr))
        return "the shell link object is unavailable: " + hresult_text(hr);
    const std::wstring target = executable.wstring();
    const std::wstring folder = executable.parent_path().wstring();
    if (FAILED(hr = link.p->SetPath(target.c_str())) ||
        FAILED(hr = link.p->SetWorkingDirectory(folder.c_str())) ||
        FAILED(hr = link.p->SetIconLocation(target.c_str(), 0)))
        return "could not fill in the shell link: " + hresult_text(hr);
    Released<IPersistFile> file;
    hr = link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
    if (FAILED(hr))
        return "the shell link cannot be saved: " + hresult_text(hr);
    hr = file.p->Save(link_path.wstring().c_str(), TRUE);
    if (FAILED(hr))
        return "could not save " + utf8(link_path) + ": " + hresult_text(hr);
    return "";
}

}  // namespace

bool create_desktop_shortcut(const std::filesystem::path& executable,
                             const std::filesystem::path& desktop_folder) {
    if (!is_installed_build(executable))
        return false;
    try {
        const std::filesystem::path desktop =
            desktop_folder.empty() ? real_desktop_folder() : desktop_folder;
        std::error_code ec;
        if (!std::filesystem::is_directory(desktop, ec)) {
            std::printf("[WARNING] Desktop path does not exist, skipping shortcut: %s\n",
                        utf8(desktop).c_str());
            return false;
        }
        remove_old_shortcut(desktop);
        const std::filesystem::path link_path = desktop / SHORTCUT_NAME;
        if (const std::string error = save_link(link_path, executable); !error.empty()) {
            std::printf("[WARNING] Could not create desktop shortcut: %s\n", error.c_str());
            return false;
        }
        std::printf("Desktop shortcut created at: %s\n", utf8(link_path).c_str());
        return true;
    } catch (const std::exception& e) {
        std::printf("[WARNING] Could not create desktop shortcut: %s\n", e.what());
        return false;
    }
}

}  // namespace corvale::platform
