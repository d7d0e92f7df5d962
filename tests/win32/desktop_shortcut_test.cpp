#include "platform/desktop_shortcut.h"

#include <windows.h>
// The shell headers need windows.h first.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../support/temp_dir.h"

namespace corvale::platform {
namespace {

using corvale::testing::TempDir;

void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// What a saved link holds, read back through the shell's own interface.
struct LinkFields {
    std::wstring target;
    std::wstring working_folder;
    std::wstring icon;
};

LinkFields read_link(const std::filesystem::path& link_path) {
    LinkFields out;
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(link_path.wstring().c_str(), STGM_READ))) {
                wchar_t text[MAX_PATH] = L"";
                if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
                    out.target = text;
                text[0] = 0;
                if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                    out.working_folder = text;
                text[0] = 0;
                int index = 0;
                if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &index)))
                    out.icon = text;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        ::CoUninitialize();
    return out;
}

struct Install {
    TempDir dir;
    std::filesystem::path exe;
    std::filesystem::path desktop = dir.path() / "Desktop";
    explicit Install(bool installed = true) {
        exe = dir.path() / "Corvale App" / "Corvale.exe";
        touch(exe);
        if (installed)
            touch(exe.parent_path() / INSTALLED_BUILD_MARKER);
        std::filesystem::create_directories(desktop);
    }
};

bool lower_equal(std::wstring a, std::wstring b) {
    for (auto* s : {&a, &b})
        for (auto& c : *s)
            c = static_cast<wchar_t>(::towlower(c));
    return a == b;
}

TEST(DesktopShortcutWin32, LinkHasTargetWorkingFolderAndIconAndTheOldOneGoes) {
    Install install;
    touch(install.desktop / "Questmate.lnk");
    touch(install.desktop / "Corvale.lnk");  // a broken earlier one is overwritten
    ::testing::internal::CaptureStdout();
    const bool created = create_desktop_shortcut(install.exe, install.desktop);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(created) << out;
    EXPECT_FALSE(std::filesystem::exists(install.desktop / "Questmate.lnk"));
    EXPECT_THAT(out, ::testing::HasSubstr("Removed old shortcut: "));
    EXPECT_THAT(out, ::testing::HasSubstr("Desktop shortcut created at: "));
    const LinkFields link = read_link(install.desktop / "Corvale.lnk");
    EXPECT_TRUE(lower_equal(link.target, install.exe.wstring()))
        << std::filesystem::path(link.target).string();
    EXPECT_TRUE(lower_equal(link.working_folder, install.exe.parent_path().wstring()))
        << std::filesystem::path(link.working_folder).string();
    EXPECT_TRUE(lower_equal(link.icon, install.exe.wstring()))
        << std::filesystem::path(link.icon).string();
}

TEST(DesktopShortcutWin32, DevelopmentBuildCreatesNothing) {
    Install install(/*installed=*/false);
    touch(install.desktop / "Questmate.lnk");
    EXPECT_FALSE(create_desktop_shortcut(install.exe, install.desktop));
    EXPECT_FALSE(std::filesystem::exists(install.desktop / "Corvale.lnk"));
    EXPECT_TRUE(std::filesystem::exists(install.desktop / "Questmate.lnk"));
}

TEST(DesktopShortcutWin32, MissingDesktopFolderWarnsAndSkips) {
    Install install;
    const auto missing = install.dir.path() / "no-such-desktop";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_desktop_shortcut(install.exe, missing));
    EXPECT_THAT(
        ::testing::internal::GetCapturedStdout(),
        ::testing::StartsWith("[WARNING] Desktop path does not exist, skipping shortcut: "));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DesktopShortcutWin32, UnwritableLinkWarnsAndFails) {
    Install install;
    // A folder where the link goes cannot be written over.
    std::filesystem::create_directories(install.desktop / "Corvale.lnk" / "x");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_desktop_shortcut(install.exe, install.desktop));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::StartsWith("[WARNING] Could not create desktop shortcut: "));
}

TEST(DesktopShortcutWin32, GoesIntoTheShellsDesktopFolder) {
    Install install;
    PWSTR found = nullptr;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &found)));
    const std::filesystem::path desktop = found;
    ::CoTaskMemFree(found);
    std::filesystem::create_directories(desktop);
    const auto link = desktop / "Corvale.lnk";
    std::filesystem::remove(link);
    ::testing::internal::CaptureStdout();
    const bool created = create_desktop_shortcut(install.exe);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(created) << out;
    EXPECT_TRUE(lower_equal(read_link(link).target, install.exe.wstring())) << out;
    std::filesystem::remove(link);
}

}  // namespace
}  // namespace corvale::platform
