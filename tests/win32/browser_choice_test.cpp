// Opening links under Wine: the preferred browser found where Windows installs it, in this run's
// scratch prefix (the per-user folder pointed at a scratch folder first).

#include "platform/browser_choice.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/temp_dir.h"

namespace corvale::platform {
namespace {

using corvale::testing::TempDir;

std::filesystem::path helper_exe() {
    wchar_t self[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "win32_browser_helper.exe";
}

// Puts the stand-in browser at `where`; removed again with the test.
struct InstalledBrowser {
    explicit InstalledBrowser(std::filesystem::path where) : path(std::move(where)) {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(helper_exe(), path,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ~InstalledBrowser() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove(path.wstring() + L".args", ec);
    }
    // The arguments it was started with, waited for up to 20 s.
    std::string arguments() const {
        const std::filesystem::path args = path.wstring() + L".args";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(args) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(args, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path path;
};

// The native system, except that the default browser is only recorded (Wine's would start a
// Linux browser).
struct NativeButRecordedDefault {
    std::vector<std::string> defaults;
    BrowserSystem system() {
        BrowserSystem s = native_browser_system();
        s.open_default = [this](const std::string& url) {
            defaults.push_back(url);
            return true;
        };
        return s;
    }
};

TEST(BrowserChoiceWin32, ChromeInThePerUserFolderOnlyIsStartedFromThere) {
    TempDir local;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", local.path().wstring().c_str()));
    InstalledBrowser chrome(local.path() / "Google" / "Chrome" / "Application" / "chrome.exe");
    NativeButRecordedDefault rig;
    std::filesystem::path started;
    const std::string url = "https://example.com/guide?a=1&b=%20x";
    EXPECT_EQ(open_url_with(rig.system(), url, " Chrome ", &started), OpenedWith::browser);
    EXPECT_EQ(started, chrome.path);
    EXPECT_EQ(chrome.arguments(), url + "\n");
    EXPECT_TRUE(rig.defaults.empty());
}

TEST(BrowserChoiceWin32, EdgeAndFirefoxFromProgramFilesElseTheSystemDefault) {
    NativeButRecordedDefault rig;
    const std::string url = "https://example.com/";
    EXPECT_EQ(open_url_with(rig.system(), url, "Edge"), OpenedWith::system_default);
    EXPECT_EQ(rig.defaults, std::vector<std::string>{url});
    {
        InstalledBrowser edge(
            std::filesystem::path(LR"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)"));
        std::filesystem::path started;
        EXPECT_EQ(open_url_with(rig.system(), url, "EDGE", &started), OpenedWith::browser);
        EXPECT_EQ(started, edge.path);
        EXPECT_EQ(edge.arguments(), url + "\n");
    }
    {
        InstalledBrowser firefox(
            std::filesystem::path(LR"(C:\Program Files (x86)\Mozilla Firefox\firefox.exe)"));
        EXPECT_EQ(open_url_with(rig.system(), url, "firefox"), OpenedWith::browser);
        EXPECT_EQ(firefox.arguments(), url + "\n");
    }
    // Not a web address: nothing starts, not even the default.
    rig.defaults.clear();
    EXPECT_EQ(open_url_with(rig.system(), "file:///C:/windows/system32/calc.exe", "Edge"),
              OpenedWith::refused);
    EXPECT_TRUE(rig.defaults.empty());
}

}  // namespace
}  // namespace corvale::platform
