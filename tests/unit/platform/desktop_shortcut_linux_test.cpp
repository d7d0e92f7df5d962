/*
 * Checks the creation of a desktop launcher against real files in a temporary folder. Each test
 * builds a program folder and a desktop folder, calls create_desktop_shortcut, and then looks at
 * the files left behind, the printed messages or both. A marker file beside the executable decides
 * whether a launcher may be created at all. The tests also cover the escaping of unusual folder
 * names and the lookup of the user's own desktop folder.
 */
#include "platform/desktop_shortcut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../../support/temp_dir.h"

namespace corvale::platform {
namespace {

using corvale::testing::TempDir;

// A file that cannot be opened gives empty text, so a missing launcher fails the content checks
// that follow.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces existing content with a single letter, so a leftover launcher could not pass for a new
// one.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// An installed program folder (marker beside the executable) and a desktop folder.
struct Install {
    TempDir dir;
    std::filesystem::path exe;
    // Initialised from dir, which therefore has to be declared before it.
    std::filesystem::path desktop = dir.path() / "Desktop";
    explicit Install(const std::string& folder = "Corvale", bool installed = true) {
        exe = dir.path() / folder / "corvale";
        touch(exe);
        if (installed)
            touch(exe.parent_path() / INSTALLED_BUILD_MARKER);
        std::filesystem::create_directories(desktop);
    }
};

// Expects success and returns what was printed. The check is EXPECT because ASSERT cannot be used
// in a function that returns a value.
std::string created(Install& install) {
    ::testing::internal::CaptureStdout();
    const bool ok = create_desktop_shortcut(install.exe, install.desktop);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    return out;
}

TEST(DesktopShortcutLinux, InstalledBuildGetsALauncherAndTheOldOneGoes) {
    Install install;
    touch(install.desktop / "Questmate.desktop");
    touch(install.desktop / "Corvale.desktop");  // an earlier one is overwritten
    const std::string out = created(install);
    EXPECT_FALSE(std::filesystem::exists(install.desktop / "Questmate.desktop"));
    EXPECT_THAT(out, ::testing::HasSubstr("Removed old shortcut: " +
                                          (install.desktop / "Questmate.desktop").string()));
    EXPECT_THAT(out, ::testing::HasSubstr("Desktop shortcut created at: " +
                                          (install.desktop / "Corvale.desktop").string()));
    const std::string entry = read_all(install.desktop / "Corvale.desktop");
    EXPECT_THAT(entry, ::testing::StartsWith("[Desktop Entry]\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nType=Application\n"));
    // The line breaks on both sides make this match the whole line. The program path is quoted
    // here, while Path below takes the folder without quotes.
    EXPECT_THAT(entry, ::testing::HasSubstr("\nExec=\"" + install.exe.string() + "\"\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nPath=" + install.exe.parent_path().string() + "\n"));
    struct stat info {};
    ASSERT_EQ(::stat((install.desktop / "Corvale.desktop").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR) << "file managers start only executable launchers";
}

struct QuoteCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* folder;
    const char* exec_folder;  // as it must appear inside Exec="..."
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopShortcutQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(DesktopShortcutQuoting, ExecKeepsThePathOneArgument) {
    Install install(GetParam().folder);
    created(install);
    const std::string entry = read_all(install.desktop / "Corvale.desktop");
    // Only the folder name is escaped in the expectation; the surrounding temporary path must hold
    // no special characters.
    const std::string expected =
        "\nExec=\"" + (install.dir.path() / GetParam().exec_folder).string() + "/corvale\"\n";
    EXPECT_THAT(entry, ::testing::HasSubstr(expected)) << entry;
}

// Two layers of escaping apply. Inside quotes, a double quote, dollar, backtick or backslash gets
// a backslash, and then every backslash is doubled for the entry's string value. So a"b becomes
// a\"b and then a\\"b, and one backslash ends up as four. A percent sign is doubled instead, as a
// single one would begin a field code.
INSTANTIATE_TEST_SUITE_P(Cases, DesktopShortcutQuoting,
                         ::testing::Values(QuoteCase{"space", "My Games", "My Games"},
                                           QuoteCase{"double_quote", "a\"b", "a\\\\\"b"},
                                           QuoteCase{"dollar_and_backtick", "$x`y", "\\\\$x\\\\`y"},
                                           QuoteCase{"percent", "100%", "100%%"},
                                           QuoteCase{"backslash", "a\\b", "a\\\\\\\\b"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(DesktopShortcutLinux, DevelopmentBuildCreatesNothing) {
    Install install("build", /*installed=*/false);
    // The old shortcut has to survive: without the marker nothing on the desktop is touched, not
    // even for the cleanup.
    touch(install.desktop / "Questmate.desktop");
    EXPECT_FALSE(create_desktop_shortcut(install.exe, install.desktop));
    EXPECT_FALSE(std::filesystem::exists(install.desktop / "Corvale.desktop"));
    EXPECT_TRUE(std::filesystem::exists(install.desktop / "Questmate.desktop"));
}

TEST(DesktopShortcutLinux, MissingDesktopFolderWarnsAndSkips) {
    Install install;
    const auto missing = install.dir.path() / "no-such-desktop";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(create_desktop_shortcut(install.exe, missing));
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        "[WARNING] Desktop path does not exist, skipping shortcut: " + missing.string() + "\n");
    // The missing folder must not be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DesktopShortcutLinux, UnwritableLauncherWarnsAndFails) {
    Install install;
    // A folder where the launcher goes cannot be written, even by root.
    std::filesystem::create_directories(install.desktop / "Corvale.desktop" / "x");
    ::testing::internal::CaptureStdout();
    // The folder in the way is not empty, so simply removing it would fail too. Only the start of
    // the warning is compared, which leaves the reason after it free to vary.
    EXPECT_FALSE(create_desktop_shortcut(install.exe, install.desktop));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::StartsWith("[WARNING] Could not create desktop shortcut: "));
}

TEST(DesktopShortcutLinux, UsersOwnDesktopFolderFromXdgUserDirs) {
    Install install;
    // A desktop folder with a name of its own, as user-dirs.dirs names it.
    const auto home = install.dir.path() / "home";
    const auto own = home / "Schreibtisch";
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(home / ".config");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    const char* old_home = ::getenv("HOME");
    // Copied at once, because setting HOME may invalidate the pointer from getenv.
    const std::string saved = old_home != nullptr ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::testing::internal::CaptureStdout();
    // Without a desktop argument the function has to find the folder itself. HOME is put back
    // before the checks, so a failure cannot leave it pointing at the scratch folder.
    const bool ok = create_desktop_shortcut(install.exe);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_TRUE(ok) << out;
    EXPECT_TRUE(std::filesystem::exists(own / "Corvale.desktop")) << out;
    // The usual Desktop folder must not be used when the configuration names another.
    EXPECT_FALSE(std::filesystem::exists(home / "Desktop" / "Corvale.desktop"));
}

}  // namespace
}  // namespace corvale::platform
