// Finding a browser on Linux: PATH first, then the program its desktop entry names.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "../../support/temp_dir.h"
#include "platform/browser_choice.h"

namespace corvale::platform {
namespace {

using corvale::testing::TempDir;

TEST(BrowserChoice, LinuxFindsTheBrowserOnPathThenThroughItsDesktopEntry) {
    TempDir scratch;
    const std::filesystem::path dir = scratch.path();
    std::filesystem::create_directories(dir / "share/applications");
    {
        std::FILE* f =
            std::fopen((dir / "share/applications/firefox.desktop").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The action group comes first with an Exec of its own, so taking the first Exec in the
        // file would give the wrong program. The right one has a space inside its quotes and a
        // trailing %u, and neither the quotes nor the %u may end up in the path.
        std::fputs(
            "[Desktop Action new]\nExec=/wrong/firefox\n[Desktop Entry]\nName=Firefox\n"
            "Exec=\"/opt/firefox dir/firefox\" %u\n",
            f);
        std::fclose(f);
    }
    std::set<std::string> present = {"/usr/bin/chromium", "/opt/firefox dir/firefox",
                                     (dir / "share/applications/firefox.desktop").string()};
    // Accepts invented program paths as well as real files in the scratch folder.
    auto exists = [&](const std::filesystem::path& p) {
        return present.count(p.string()) > 0 || std::filesystem::exists(p);
    };
    // The key chrome also finds Chromium, here in the second PATH folder.
    const auto chrome = linux_browser_candidates("chrome", "/bin:/usr/bin", {}, exists);
    ASSERT_EQ(chrome.size(), 1u);
    EXPECT_EQ(chrome[0], "/usr/bin/chromium");
    const auto firefox = linux_browser_candidates("firefox", "/bin", {dir / "share"}, exists);
    ASSERT_EQ(firefox.size(), 1u);
    EXPECT_EQ(firefox[0], "/opt/firefox dir/firefox");
    // Only Firefox has a desktop entry, so Edge yields no candidate.
    EXPECT_TRUE(linux_browser_candidates("edge", "/usr/bin", {dir / "share"}, exists).empty());
}

}  // namespace
}  // namespace corvale::platform
