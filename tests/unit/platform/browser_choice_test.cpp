/*
 * Checks which browser a link is opened with and which addresses are refused, without starting
 * anything. A fake system answers whether a file exists and records each start, and open_url_with
 * receives it as a set of callbacks. The expected flow is: refuse a bad address, otherwise try the
 * preferred browser's install paths in order, and hand the link to the system default if none of
 * them starts.
 */
#include "platform/browser_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace corvale::platform {
namespace {

// A file system of the given files and launchers that record what they were asked to start.
struct FakeSystem {
    std::set<std::string> files;
    std::set<std::string> failing;  // exist but do not start
    // One entry per successful start: the program path, a space and the address.
    std::vector<std::string> started;
    std::vector<std::string> defaults;
    std::string local_app_data = R"(C:\Users\Ann\AppData\Local)";

    // The callbacks hold a pointer to this object, so it must outlive the returned BrowserSystem
    // and must not be moved or copied in between.
    BrowserSystem system() {
        BrowserSystem s;
        s.file_exists = [this](const std::filesystem::path& p) {
            return files.count(p.string()) > 0;
        };
        s.start = [this](const std::filesystem::path& p, const std::string& url) {
            // A failed start is not recorded, so the list shows only the program that finally
            // opened the link.
            if (failing.count(p.string()))
                return false;
            started.push_back(p.string() + " " + url);
            return true;
        };
        s.open_default = [this](const std::string& url) {
            defaults.push_back(url);
            return true;
        };
        // Uses the Windows paths whatever platform the test runs on.
        s.candidates = [this](const std::string& key) {
            return windows_browser_candidates(key, local_app_data);
        };
        return s;
    }
};

const std::string CHROME_64 = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
const std::string CHROME_32 = R"(C:\Program Files (x86)\Google\Chrome\Application\chrome.exe)";
const std::string CHROME_USER =
    R"(C:\Users\Ann\AppData\Local\Google\Chrome\Application\chrome.exe)";
const std::string FIREFOX_32 = R"(C:\Program Files (x86)\Mozilla Firefox\firefox.exe)";
const std::string EDGE_64 = R"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)";
const std::string EDGE_32 = R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)";

struct ChoiceCase {
    const char* name;
    std::string preference;
    std::set<std::string> files;
    std::set<std::string> failing;
    std::string expect_started;  // empty: the system default
};

TEST(BrowserChoice, PreferenceAndInstallPathsDecideTheBrowser) {
    // The order of the paths differs by browser: Chrome goes 64-bit, 32-bit, then per user, while
    // Edge tries its 32-bit folder first. Names are compared without regard to case or surrounding
    // blanks. An unknown name, an empty one or a missing browser leads to the system default,
    // never to another installed browser.
    const std::vector<ChoiceCase> cases = {
        {"chrome only per user", "Chrome", {CHROME_USER}, {}, CHROME_USER},
        {"chrome 64 bit first", "Chrome", {CHROME_USER, CHROME_64, CHROME_32}, {}, CHROME_64},
        {"chrome 32 bit before per user", "Chrome", {CHROME_USER, CHROME_32}, {}, CHROME_32},
        {"edge missing", "Edge", {CHROME_64}, {}, ""},
        {"edge 32 bit first", "Edge", {EDGE_64, EDGE_32}, {}, EDGE_32},
        {"capitals and spaces", "  FIREFOX \t", {FIREFOX_32}, {}, FIREFOX_32},
        {"system default", "System default", {CHROME_64}, {}, ""},
        {"system default in capitals", " SYSTEM DEFAULT ", {CHROME_64}, {}, ""},
        {"empty", "", {CHROME_64}, {}, ""},
        {"unknown name", "Opera", {CHROME_64}, {}, ""},
        {"failing start goes on", "Chrome", {CHROME_64, CHROME_USER}, {CHROME_64}, CHROME_USER},
        {"all fail", "Edge", {EDGE_32, EDGE_64}, {EDGE_32, EDGE_64}, ""},
    };
    const std::string url = "https://example.com/a?b=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem fake;
        fake.files = c.files;
        fake.failing = c.failing;
        const OpenedWith how = open_url_with(fake.system(), url, c.preference);
        // Both lists are checked in each branch, so a link opened twice, once by a browser and
        // once by the default, would fail.
        if (c.expect_started.empty()) {
            EXPECT_EQ(how, OpenedWith::system_default);
            EXPECT_TRUE(fake.started.empty());
            EXPECT_EQ(fake.defaults, std::vector<std::string>{url});
        } else {
            EXPECT_EQ(how, OpenedWith::browser);
            EXPECT_EQ(fake.started, std::vector<std::string>{c.expect_started + " " + url});
            EXPECT_TRUE(fake.defaults.empty());
        }
    }
}

// The per-user path is built from the local data folder; with that empty it is left out rather
// than turned into a path without a base.
TEST(BrowserChoice, WithoutPerUserFolderChromeHasTwoCandidates) {
    EXPECT_EQ(windows_browser_candidates("chrome", "").size(), 2u);
    EXPECT_TRUE(windows_browser_candidates("opera", "X").empty());
}

TEST(BrowserChoice, OnlyWebAddressesAreOpened) {
    struct UrlCase {
        std::string url;
        bool opens;
    };
    const std::vector<UrlCase> cases = {
        {"https://example.com", true},
        {"http://127.0.0.1:8080/battlenet/authorize?state=x", true},
        {"HTTPS://Example.com/Path", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com/a b", false},
        {"https://example.com/\"&calc.exe", false},
        {"https://example.com/$(id);x|y&z", true},  // never given to a shell
        {"https://example.com/\n", false},
        {"https://example.com/`id`", false},
        {"calc.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        FakeSystem fake;
        // Chrome is present and would start, so a refusal can only come from the address.
        fake.files = {CHROME_64};
        testing::internal::CaptureStdout();
        const OpenedWith how = open_url_with(fake.system(), c.url, "Chrome");
        // Ends the capture before any check; GoogleTest allows only one capture of stdout at a
        // time, and the next round begins another.
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.opens) {
            EXPECT_EQ(how, OpenedWith::browser);
        } else {
            EXPECT_EQ(how, OpenedWith::refused);
            EXPECT_TRUE(fake.started.empty());
            EXPECT_TRUE(fake.defaults.empty());
            EXPECT_NE(out.find("[WARNING] Refused to open a link"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace corvale::platform
