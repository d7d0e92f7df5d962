// The foreground-window queries and force-foreground against real windows: this program's own
// and those of a second program (Win32WindowHelper.exe), one of them run from a folder shaped
// like a game library. Wine runs them on its null display driver (scripts/test-win32).

#include "platform/window_utils.h"

#include <gtest/gtest.h>
#include <windows.h>
// dwmapi.h needs windows.h first.
#include <dwmapi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fullscreen_state.h"
#include "platform/process_info.h"

namespace corvale {
namespace {

using namespace std::chrono_literals;

// An upper limit, not a delay: `wait_for` returns as soon as its condition holds. Only a condition
// that stays false costs the full 20 seconds.
constexpr auto DEADLINE = 20s;

// Handles the messages sent to this thread's own window while it waits.
void pump_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Tests the condition at least once, then again whenever a message arrives or 20 ms pass, until
// the deadline. Messages are handled before each test because the program's own window lives on
// this thread, and activating it can need this thread to answer.
bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (true) {
        pump_messages();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// ASCII paths only: these are the test's own folders.
std::string lowered_utf8(const std::filesystem::path& path) {
    // The narrow conversion need not give UTF-8, which is why only ASCII paths work here. The loop
    // then changes just A to Z and leaves other bytes alone.
    std::string text = path.string();
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A missing rectangle matches nothing, so a query that found no window fails the comparison.
bool same_rect(const std::optional<platform::WindowRect>& a, const RECT& b) {
    return a && a->left == b.left && a->top == b.top && a->right == b.right &&
           a->bottom == b.bottom;
}

std::string describe(const std::optional<platform::WindowRect>& rect) {
    if (!rect)
        return "none";
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
           std::to_string(rect->right) + "," + std::to_string(rect->bottom);
}

// Carries the wanted process into the EnumWindows callback and the window back out, through the
// LPARAM.
struct FindWindowOf {
    DWORD pid;
    HWND found = nullptr;
};

// Each helper process registers the same class name, so the process id tells two running helpers
// apart. The class name in turn skips other windows of that process. Returning FALSE ends the
// enumeration at the first match.
BOOL CALLBACK match_window(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<FindWindowOf*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    wchar_t class_name[64] = {};
    ::GetClassNameW(hwnd, class_name, 64);
    if (pid == search->pid && std::wstring(class_name) == L"CorvaleTestHelperWindow" &&
        ::IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The helper program running with one window; closed and waited for at the end.
class HelperWindow {
  public:
    // A failed start throws nothing and leaves `hwnd()` null, so each test must assert on it
    // before using the window.
    HelperWindow(const std::filesystem::path& exe, const std::wstring& title, const RECT& rect) {
        // The helper expects a width and a height, not the right and bottom edges: {-40, -30, 280,
        // 170} is passed as -40 -30 320 200. The quotes keep a title with spaces as one argument,
        // since the helper exits unless it gets exactly five after its own name.
        std::wstring command = L"\"" + exe.wstring() + L"\" \"" + title + L"\" " +
                               std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) +
                               L" " + std::to_wstring(rect.right - rect.left) + L" " +
                               std::to_wstring(rect.bottom - rect.top);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // CreateProcessW may write to the command line buffer, so it gets the string's own mutable
        // data rather than `c_str()`.
        if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info))
            return;
        ::CloseHandle(info.hThread);
        process_ = info.hProcess;
        FindWindowOf search{info.dwProcessId};
        // The window appears some time after the process starts, so the search is repeated. A
        // helper that exits early ends the wait at once instead of using up the deadline.
        wait_for([&] {
            ::EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr || ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
        });
        hwnd_ = search.found;
    }
    // WM_CLOSE lets the helper destroy its window and leave its message loop. If it has not ended
    // after 10 seconds it is terminated with exit code 99. The second wait matters then, because
    // termination is not immediate and a running copy would keep its exe from being deleted with
    // the test folder.
    ~HelperWindow() {
        if (process_ == nullptr)
            return;
        if (hwnd_ != nullptr)
            ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
            ::TerminateProcess(process_, 99);
        ::WaitForSingleObject(process_, 10000);
        ::CloseHandle(process_);
    }
    // The object owns the process handle, and a copy would close it a second time.
    HelperWindow(const HelperWindow&) = delete;
    HelperWindow& operator=(const HelperWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

  private:
    // Stays null when the process could not be started, which makes the destructor do nothing.
    HANDLE process_ = nullptr;
    HWND hwnd_ = nullptr;
};

// A window of this test program, on this thread.
class OwnWindow {
  public:
    OwnWindow(const wchar_t* title, const RECT& rect) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        // The class stays registered after the window is gone. A later OwnWindow fails to register
        // it again, which does no harm: the window is created from the existing class.
        window_class.lpszClassName = L"CorvaleTestOwnWindow";
        ::RegisterClassW(&window_class);
        hwnd_ = ::CreateWindowExW(0, window_class.lpszClassName, title,
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    }
    // Windows lets only the creating thread destroy a window, so the object must be destroyed on
    // the thread that made it. Messages left over from this are handled here and not by the next
    // test.
    ~OwnWindow() {
        if (hwnd_ != nullptr)
            ::DestroyWindow(hwnd_);
        pump_messages();
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

  private:
    HWND hwnd_ = nullptr;
};

// The helper is expected in the same folder as the test program.
std::filesystem::path built_helper() {
    return platform::executable_path().parent_path() / "Win32WindowHelper.exe";
}

// The tests' windows, shared by the cases: starting Wine programs is slow.
class ForegroundWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        // The process id in the name keeps two runs at the same time out of each other's folder.
        folder_ = new std::filesystem::path(
            std::filesystem::path(temp) /
            ("CorvaleWin32Test." + std::to_string(::GetCurrentProcessId())));
        // A game installed by a launcher, with the capitals its folders really have.
        const std::filesystem::path game_folder =
            *folder_ / "SteamLibrary" / "SteamApps" / "Common" / "Test Game";
        std::filesystem::create_directories(game_folder);
        // The helper is copied into the game folder so that its process path contains the library
        // folders. Run from the build folder, the same program stands for an ordinary one.
        game_exe_ = new std::filesystem::path(game_folder / "Win32WindowHelper.exe");
        std::filesystem::copy_file(built_helper(), *game_exe_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The `error_code` overload does not throw, so a file that cannot be removed does not fail the
    // suite. The folder must go before the path that names it is deleted.
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(*folder_, ignored);
        delete game_exe_;
        delete folder_;
    }

    // Gives `hwnd` the foreground through the code under test and waits until it has it.
    static bool bring_to_front(HWND hwnd) {
        // The foreground can change after the call has returned, so the result is polled. Tests
        // assert on it first, since the queries would otherwise describe whatever window is in
        // front.
        platform::force_foreground_and_free_mouse(reinterpret_cast<std::uintptr_t>(hwnd));
        return wait_for([hwnd] { return ::GetForegroundWindow() == hwnd; });
    }

    static std::filesystem::path* folder_;
    static std::filesystem::path* game_exe_;
};

std::filesystem::path* ForegroundWindow::folder_ = nullptr;
std::filesystem::path* ForegroundWindow::game_exe_ = nullptr;

TEST_F(ForegroundWindow, QueriesFollowTheWindowGivenTheForeground) {
    // Negative left and top edges check that coordinates stay signed.
    const RECT game_rect{-40, -30, 280, 170};
    const RECT other_rect{200, 100, 840, 580};
    const RECT own_rect{300, 200, 700, 500};
    HelperWindow game(*game_exe_, L"  Test Game \u00c6\u2014\u03a9 ", game_rect);
    HelperWindow other(built_helper(), L"Other Program", other_rect);
    OwnWindow own(L"Own Window", own_rect);
    ASSERT_NE(game.hwnd(), nullptr);
    ASSERT_NE(other.hwnd(), nullptr);
    ASSERT_NE(own.hwnd(), nullptr);

    struct Step {
        const char* what;
        HWND hwnd;
        const char* title;
        std::string name;
        std::string path;
        RECT rect;
        bool own;
    };
    const std::filesystem::path self = platform::executable_path();
    // The order covers foreign to own, own to foreign and foreign to foreign, so a value kept from
    // the previous window would show up. Both helpers have the same process name, and only path,
    // title and rectangle tell them apart. Names and paths are expected in lower case, titles with
    // their capitals.
    const std::vector<Step> steps = {
        {"game", game.hwnd(), "Test Game \xc3\x86\xe2\x80\x94\xce\xa9", "win32windowhelper.exe",
         lowered_utf8(*game_exe_), game_rect, false},
        {"own window", own.hwnd(), "Own Window", "win32_platform_tests.exe", lowered_utf8(self),
         own_rect, true},
        {"other program", other.hwnd(), "Other Program", "win32windowhelper.exe",
         lowered_utf8(built_helper()), other_rect, false},
        // From one foreign program straight to another.
        {"game again", game.hwnd(), "Test Game \xc3\x86\xe2\x80\x94\xce\xa9",
         "win32windowhelper.exe", lowered_utf8(*game_exe_), game_rect, false},
        {"own window again", own.hwnd(), "Own Window", "win32_platform_tests.exe",
         lowered_utf8(self), own_rect, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(bring_to_front(step.hwnd));
        EXPECT_EQ(platform::get_active_window_title(), step.title);
        EXPECT_EQ(platform::get_active_process_name(), step.name);
        EXPECT_EQ(platform::get_active_process_path(), step.path);
        const auto rect = platform::get_active_window_rect();
        EXPECT_TRUE(same_rect(rect, step.rect)) << describe(rect);
        EXPECT_EQ(platform::is_own_process_foreground(), step.own);
    }
    // The path keeps the library folder in the form the game rules look for.
    ASSERT_TRUE(bring_to_front(game.hwnd()));
    // The folders were created as `SteamApps` and `Common`, so this search succeeds only if the
    // query lowers the path.
    EXPECT_NE(platform::get_active_process_path().find("\\steamapps\\common\\"), std::string::npos);
}

TEST_F(ForegroundWindow, TitleIsWholeTrimmedUtf8) {
    HelperWindow game(*game_exe_, L"Untitled", RECT{0, 0, 400, 300});
    ASSERT_NE(game.hwnd(), nullptr);
    ASSERT_TRUE(bring_to_front(game.hwnd()));
    struct Case {
        std::wstring title;
        std::string expected;
    };
    // Longer than common fixed buffers of 256 or 1024 characters, so a title cut short would be
    // noticed.
    const std::wstring long_title(1500, L'x');
    // The expected strings are UTF-8 bytes. U+1F3AE is two UTF-16 units on Windows and must become
    // the four bytes f0 9f 8e ae. A lone 0xD800 has no UTF-8 form and becomes U+FFFD, the bytes ef
    // bf bd.
    const Case cases[] = {
        {L"  Elden Ring  ", "Elden Ring"},
        {L"\tCaf\u00e9 \u2014 \U0001F3AE\r\n", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xae"},
        {L"", ""},
        {L" \t ", ""},
        // An unpaired surrogate from a careless program.
        {std::wstring(L"Broken ") + wchar_t(0xD800) + L" Title", "Broken \xef\xbf\xbd Title"},
        {long_title, std::string(1500, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        // The window stays in front while only its title changes, so the title must be read anew
        // on each query and not just when the foreground moves.
        ASSERT_TRUE(::SetWindowTextW(game.hwnd(), c.title.c_str()));
        EXPECT_EQ(platform::get_active_window_title(), c.expected);
    }
}

TEST_F(ForegroundWindow, RectangleIsTheFrameInSignedScreenPixels) {
    HelperWindow game(*game_exe_, L"Moving Game", RECT{0, 0, 400, 300});
    ASSERT_NE(game.hwnd(), nullptr);
    ASSERT_TRUE(bring_to_front(game.hwnd()));
    // These are edges, while MoveWindow takes a size: {-1000, -700, 0, 0} becomes a 1000 by 700
    // window at -1000, -700, which still fits a 1024 by 768 screen.
    const RECT cases[] = {
        {-100, -50, 200, 100},
        {0, 0, 1024, 768},
        // On a monitor left of and above the primary one (Windows keeps a frame within the
        // largest screen, so no larger than that).
        {-1000, -700, 0, 0},
        {3000, 200, 3800, 800},
    };
    for (const RECT& c : cases) {
        ASSERT_TRUE(
            ::MoveWindow(game.hwnd(), c.left, c.top, c.right - c.left, c.bottom - c.top, TRUE));
        std::optional<platform::WindowRect> rect;
        // The result of the wait is not needed: `rect` keeps the last value read, and the check
        // below compares it and prints it on failure.
        wait_for([&] {
            rect = platform::get_active_window_rect();
            return same_rect(rect, c);
        });
        EXPECT_TRUE(same_rect(rect, c)) << describe(rect) << " for " << c.left << "," << c.top
                                        << "," << c.right << "," << c.bottom;
    }
}

TEST_F(ForegroundWindow, ForceForegroundFreesTheCursorEvenWhenTheTargetIsInFront) {
    HelperWindow game(*game_exe_, L"Confining Game", RECT{100, 100, 500, 400});
    OwnWindow own(L"Own Window", RECT{300, 200, 700, 500});
    ASSERT_NE(game.hwnd(), nullptr);
    ASSERT_NE(own.hwnd(), nullptr);
    // The bounds of all monitors together, which is what GetClipCursor reports when nothing
    // confines the cursor. The system metrics give position and size, so right and bottom are
    // sums.
    const RECT screen{
        ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
        ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
        ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const RECT confined{120, 120, 200, 200};
    struct Case {
        const char* what;
        HWND before;  // in front when the call is made
        HWND target;
    };
    // The second case has no foreground change to make and the third has no window to bring
    // forward. The cursor must be freed in both all the same.
    const Case cases[] = {
        {"another window in front", game.hwnd(), own.hwnd()},
        {"target already in front", own.hwnd(), own.hwnd()},
        {"no target", own.hwnd(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bring_to_front(c.before));
        // What a game does with the cursor while it has the foreground.
        ASSERT_TRUE(::ClipCursor(&confined));
        RECT clip{};
        ::GetClipCursor(&clip);
        // Without this check, a cursor that was never confined would pass the test below with
        // nothing having been freed.
        ASSERT_TRUE(::EqualRect(&clip, &confined)) << "this Wine does not confine the cursor";

        platform::force_foreground_and_free_mouse(reinterpret_cast<std::uintptr_t>(c.target));
        ::GetClipCursor(&clip);
        EXPECT_TRUE(::EqualRect(&clip, &screen))
            << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom;
        // With a null target the window that was in front must stay there.
        const HWND expected_front = c.target != nullptr ? c.target : c.before;
        EXPECT_TRUE(wait_for([&] { return ::GetForegroundWindow() == expected_front; }));
    }
    ::ClipCursor(nullptr);
}

// The shell's notification state comes through the platform layer's test variable; another
// program's window covering its monitor exactly counts only while nothing composes the desktop.
TEST_F(ForegroundWindow, ExclusiveFullscreenFollowsTheNotificationStateAndMonitorCover) {
    // At 400 by 300 this window does not cover its monitor, so in the loop below only the
    // notification state can make the answer true.
    HelperWindow windowed(built_helper(), L"Windowed Game", RECT{40, 40, 440, 340});
    ASSERT_NE(windowed.hwnd(), nullptr);
    ASSERT_TRUE(bring_to_front(windowed.hwnd()));
    struct Case {
        const char* state;
        bool want;
    };
    // 3 is QUNS_RUNNING_D3D_FULL_SCREEN; 2 busy, 4 presentation mode, 5 accepts notifications.
    const Case cases[] = {{"3", true}, {"2", false}, {"4", false}, {"5", false}};
    for (const Case& c : cases) {
        platform::set_environment_variable("CORVALE_TEST_NOTIFICATION_STATE", c.state);
        EXPECT_EQ(platform::is_foreground_exclusive_fullscreen(), c.want) << c.state;
    }

    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(
        ::GetMonitorInfoW(::MonitorFromWindow(windowed.hwnd(), MONITOR_DEFAULTTOPRIMARY), &info));
    // Uses `rcMonitor`, the whole monitor, since `rcWork` leaves out the taskbar. The state is
    // still "5" from the last round, so a true answer can now come only from the cover rule.
    HelperWindow covering(built_helper(), L"Covering Game", info.rcMonitor);
    ASSERT_NE(covering.hwnd(), nullptr);
    ASSERT_TRUE(bring_to_front(covering.hwnd()));
    RECT rect{};
    ::GetWindowRect(covering.hwnd(), &rect);
    BOOL composed = TRUE;
    ASSERT_EQ(::DwmIsCompositionEnabled(&composed), S_OK);
    // The system may adjust the requested size, so the cover is measured, not assumed. An exact
    // cover gives true with composition off and false with it on; a window off by one pixel gives
    // false either way.
    const bool exact = ::EqualRect(&rect, &info.rcMonitor) != FALSE;
    EXPECT_EQ(platform::is_foreground_exclusive_fullscreen(), exact && !composed)
        << "exact cover " << exact << ", composed " << composed;
    // The variable belongs to the whole process, so it is removed before other tests ask for the
    // state.
    platform::unset_environment_variable("CORVALE_TEST_NOTIFICATION_STATE");
}

}  // namespace
}  // namespace corvale
