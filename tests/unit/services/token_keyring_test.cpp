// The saved sign-in in the user's keyring on Linux, against a real Secret Service: each test
// runs its own D-Bus session bus (our own configuration, so nothing is activated from the
// system's service files) with gnome-keyring inside it, and every launch of the program is a
// fresh token_keyring_probe process.
#include <fcntl.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../support/file_io.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/services/base64.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* SECRET_NAME = "org.freedesktop.secrets";
// Well above the program's own bound on a keyring call, well below GDBus's 25 s call time-out.
constexpr auto PROBE_LIMIT = std::chrono::seconds(20);

struct Output {
    bool finished = false;  // false: still running at the limit, and killed
    std::string text;       // standard output and error
};

std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `argv` with exactly `env`; its output goes to `out_fd` (or /dev/null when -1), its
// errors to `err_fd` (or with the output when -1) and its input comes from `in_fd` (or
// /dev/null).
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int out_fd, int in_fd,
            int err_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, err_fd >= 0 ? err_fd : out_fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Reads `fd` until end of file or `deadline`; true at end of file.
bool read_until(int fd, std::string& text, Clock::time_point deadline,
                const std::string& stop_after = {}) {
    char buffer[4096];
    for (;;) {
        if (!stop_after.empty() && text.find(stop_after) != std::string::npos)
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs a program to its end (killed at `limit`) and collects its output.
Output run(std::vector<std::string> argv, std::vector<std::string> env,
           std::chrono::seconds limit = PROBE_LIMIT) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = spawn(std::move(argv), std::move(env), pipe_fds[1], -1);
    ::close(pipe_fds[1]);
    Output out;
    if (pid < 0) {
        ::close(pipe_fds[0]);
        out.text = "could not start";
        return out;
    }
    out.finished = read_until(pipe_fds[0], out.text, Clock::now() + limit);
    ::close(pipe_fds[0]);
    if (!out.finished)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.finished = out.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// A background program of the test, stopped by its process id.
class Daemon {
  public:
    Daemon() = default;
    explicit Daemon(pid_t pid) : pid_(pid) {}
    Daemon(Daemon&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Daemon& operator=(Daemon&& other) noexcept {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
        return *this;
    }
    ~Daemon() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// GLib objects released with g_object_unref.
template <typename T>
struct Unref {
    void operator()(T* p) const {
        if (p != nullptr)
            g_object_unref(p);
    }
};
using Connection = std::unique_ptr<GDBusConnection, Unref<GDBusConnection>>;

// Leaves every method call unanswered: a Secret Service that has hung.
GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

enum class Provider { none_on_bus, unlocked_keyring, locked_keyring, silent };

// A scratch user (home, runtime and data folders) with, unless asked otherwise, a private
// session bus and a Secret Service on it.
class World {
  public:
    World() {
        for (const char* sub : {"home", "run", "data", "config", "cache", "services"})
            fs::create_directories(dir_ / sub);
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    // The environment of this user's programs; without the bus address when `with_bus` is
    // false (and then nothing in the runtime folder leads to a bus either).
    std::vector<std::string> env(bool with_bus = true) const {
        std::vector<std::string> e = {
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + (dir_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "XDG_DATA_HOME=" + (dir_ / "data").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
        };
        if (with_bus && address_in_env_ && !address_.empty())
            e.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
        return e;
    }

    fs::path token_file() const { return dir_ / "auth_token.json"; }

    // Starts the bus with no activatable services at all; "" on success, else what failed.
    // `in_runtime_folder`: at $XDG_RUNTIME_DIR/bus, where a systemd user session puts it, and
    // then the environment carries no bus address.
    std::string start_bus(bool in_runtime_folder = false) {
        address_in_env_ = !in_runtime_folder;
        const std::string listen = in_runtime_folder
                                       ? "unix:path=" + (dir_ / "run" / "bus").string()
                                       : "unix:dir=" + dir_.path().string();
        write_file(dir_ / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>" +
                       listen + "</listen><servicedir>" + (dir_ / "services").string() +
                       "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                       "</policy></busconfig>\n");
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            return "no pipe";
        // Its complaints go to a file: it outlives the pipe, which is closed once read.
        const int log =
            ::open((dir_ / "bus.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        bus_ = Daemon(spawn({"dbus-daemon", "--nofork", "--print-address=1",
                             "--config-file=" + (dir_ / "bus.conf").string()},
                            env(), pipe_fds[1], -1, log));
        ::close(log);
        ::close(pipe_fds[1]);
        std::string text;
        read_until(pipe_fds[0], text, Clock::now() + std::chrono::seconds(20), "\n");
        ::close(pipe_fds[0]);
        if (!bus_.running() || text.find('\n') == std::string::npos)
            return "dbus-daemon did not start: " + text;
        address_ = text.substr(0, text.find('\n'));
        GError* error = nullptr;
        connection_.reset(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        if (!connection_) {
            const std::string message = error->message;
            g_error_free(error);
            return "no connection to the test bus: " + message;
        }
        return {};
    }

    // Runs gnome-keyring's Secret Service on the bus; with `password` it unlocks (creating on
    // first use) the login keyring, without it the keyring stays as it is on disk.
    std::string start_keyring(const std::optional<std::string>& password) {
        int in_fds[2];
        if (::pipe2(in_fds, O_CLOEXEC) != 0)
            return "no pipe";
        const int log =
            ::open((dir_ / "keyring.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        std::vector<std::string> argv = {"gnome-keyring-daemon", "--foreground",
                                         "--components=secrets"};
        if (password)
            argv.insert(argv.begin() + 1, "--unlock");
        keyring_ = Daemon(spawn(argv, env(), log, in_fds[0]));
        ::close(log);
        ::close(in_fds[0]);
        if (password) {
            const ssize_t n = ::write(in_fds[1], password->data(), password->size());
            (void)n;
        }
        ::close(in_fds[1]);
        if (!keyring_.running())
            return "gnome-keyring-daemon did not start";
        const bool ready = password ? wait_for_default_keyring() : wait_for_owner();
        return ready ? std::string()
                     : "the keyring did not come up: " + read_file(dir_ / "keyring.log");
    }

    void stop_keyring() { keyring_.stop(); }

    // Takes the Secret Service's name on the bus and never answers a call.
    std::string start_silent_provider() {
        GError* error = nullptr;
        silent_.reset(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        if (!silent_) {
            const std::string message = error->message;
            g_error_free(error);
            return message;
        }
        g_dbus_connection_add_filter(silent_.get(), &drop_calls, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            silent_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", SECRET_NAME, 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (reply == nullptr) {
            const std::string message = error->message;
            g_error_free(error);
            return message;
        }
        g_variant_unref(reply);
        return wait_for_owner() ? std::string() : "name not taken";
    }

  private:
    // Polls the bus (with a deadline) until `ready` says yes.
    template <typename Fn>
    bool poll_bus(Fn ready) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool wait_for_owner() {
        return poll_bus([this] {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", SECRET_NAME),
                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            gboolean owned = FALSE;
            if (reply != nullptr) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            return owned != FALSE;
        });
    }

    // The unlock runs while the daemon registers; storing is only sure once "default" is set.
    bool wait_for_default_keyring() {
        return poll_bus([this] {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_.get(), SECRET_NAME, "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"),
                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
            bool set = false;
            if (reply != nullptr) {
                const gchar* path = nullptr;
                g_variant_get(reply, "(&o)", &path);
                set = std::string(path) != "/";
                g_variant_unref(reply);
            }
            return set;
        });
    }

    TempDir dir_;
    std::string address_;
    bool address_in_env_ = true;
    Connection silent_;
    Connection connection_;
    Daemon keyring_;
    Daemon bus_;  // last: stopped after everything that talks to it
};

Output probe(const World& world, std::vector<std::string> args, bool with_bus = true) {
    std::vector<std::string> argv = {TOKEN_KEYRING_PROBE, world.token_file().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, world.env(with_bus));
}

// The protected text of the token file, after checking its shape.
std::string saved_text(const World& world) {
    const std::optional<json> doc = read_json_file(world.token_file());
    if (!doc || !doc->is_object() || doc->size() != 2 || !doc->contains("format") ||
        !doc->contains("protected_access_token"))
        return {};
    if ((*doc)["format"] != "secret-service-v1")
        return {};
    return (*doc)["protected_access_token"].get<std::string>();
}

TEST(TokenKeyring, SignInIsKeptInTheKeyringForTheNextLaunchAndClearedOnSignOut) {
    World world;
    ASSERT_EQ(world.start_bus(), "");
    ASSERT_EQ(world.start_keyring("test-password"), "");
    const std::string first = "tok-first-6d1f0a";
    const std::string second = "tok-second-93be27";

    Output out = probe(world, {"store", first});
    ASSERT_TRUE(out.finished) << out.text;
    EXPECT_THAT(out.text, HasSubstr("token: " + first));
    EXPECT_THAT(out.text, Not(HasSubstr("[WARNING]")));
    const std::string first_text = saved_text(world);
    ASSERT_NE(first_text, "") << read_file(world.token_file());
    EXPECT_THAT(read_file(world.token_file()), Not(HasSubstr(first)));
    EXPECT_THAT(base64_decode_strict(first_text).value_or(""), Not(HasSubstr(first)));

    // The next launch signs in from the keyring, without asking.
    out = probe(world, {"get"});
    EXPECT_TRUE(out.finished) << out.text;
    EXPECT_THAT(out.text, HasSubstr("token: " + first));
    EXPECT_THAT(out.text, Not(HasSubstr("[WARNING]")));

    // Even after the keyring daemon restarts: the token is in the keyring on disk.
    world.stop_keyring();
    ASSERT_EQ(world.start_keyring("test-password"), "");
    out = probe(world, {"get"});
    EXPECT_THAT(out.text, HasSubstr("token: " + first));

    // A launch without a session bus cannot read it, asks again, and leaves the file alone.
    out = probe(world, {"get"}, /*with_bus=*/false);
    EXPECT_TRUE(out.finished) << out.text;
    EXPECT_THAT(out.text, HasSubstr("token: (none)"));
    EXPECT_THAT(out.text, HasSubstr("[WARNING] Could not decrypt the saved sign-in token: "
                                    "protected storage is unavailable (no D-Bus session bus)"));
    EXPECT_EQ(saved_text(world), first_text);

    // A new sign-in replaces the keyring item; the old one does not linger.
    out = probe(world, {"store", second});
    EXPECT_THAT(out.text, HasSubstr("token: " + second));
    const std::string second_text = saved_text(world);
    ASSERT_NE(second_text, "");
    EXPECT_NE(second_text, first_text);
    EXPECT_THAT(probe(world, {"peek", first_text}).text, HasSubstr("token: (none)"));
    EXPECT_THAT(probe(world, {"get"}).text, HasSubstr("token: " + second));

    // Signing out removes both the file and the keyring item.
    out = probe(world, {"clear"});
    EXPECT_TRUE(out.finished) << out.text;
    EXPECT_FALSE(fs::exists(world.token_file()));
    EXPECT_THAT(probe(world, {"peek", second_text}).text, HasSubstr("token: (none)"));
    EXPECT_THAT(probe(world, {"get"}).text, HasSubstr("token: (none)"));
}

TEST(TokenKeyring, TheSessionBusInTheRuntimeFolderIsFoundWithoutAnAddress) {
    World world;
    ASSERT_EQ(world.start_bus(/*in_runtime_folder=*/true), "");
    ASSERT_EQ(world.start_keyring("test-password"), "");
    Output out = probe(world, {"store", "tok-runtime-bus-51a0"});
    EXPECT_TRUE(out.finished) << out.text;
    EXPECT_THAT(out.text, Not(HasSubstr("[WARNING]")));
    EXPECT_THAT(probe(world, {"get"}).text, HasSubstr("token: tok-runtime-bus-51a0"));
}

struct NoKeyringCase {
    const char* name;
    bool bus;
    Provider provider;
    const char* problem;  // the reason the warning gives
};

TEST(TokenKeyring, WithoutAnAnsweringKeyringTheSignInLastsForThisRunOnly) {
    const NoKeyringCase cases[] = {
        {"no session bus", false, Provider::none_on_bus, "(no D-Bus session bus)"},
        {"bus without a provider", true, Provider::none_on_bus,
         "(the Secret Service did not answer: "},
        {"locked keyring", true, Provider::locked_keyring, "(the default keyring is locked)"},
        {"provider that never answers", true, Provider::silent,
         "(the Secret Service did not answer in time)"},
    };
    for (const NoKeyringCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.bus) {
            ASSERT_EQ(world.start_bus(), "");
        }
        if (c.provider == Provider::locked_keyring) {
            // A login keyring made and locked again, as after a login without unlocking.
            ASSERT_EQ(world.start_keyring("test-password"), "");
            world.stop_keyring();
            ASSERT_EQ(world.start_keyring(std::nullopt), "");
        } else if (c.provider == Provider::silent) {
            ASSERT_EQ(world.start_silent_provider(), "");
        }
        const std::string token = "tok-memory-only-4c2e";
        Output out = probe(world, {"store", token}, c.bus);
        ASSERT_TRUE(out.finished) << "the sign-in hung on the keyring: " << out.text;
        EXPECT_THAT(out.text, HasSubstr("[WARNING] Protected storage for the sign-in is "
                                        "unavailable " +
                                        std::string(c.problem)));
        EXPECT_THAT(out.text, HasSubstr("; the sign-in is kept for this run only and is not "
                                        "saved."));
        EXPECT_THAT(out.text, Not(HasSubstr("Windows")));
        EXPECT_THAT(out.text, HasSubstr("token: " + token));  // held for this run
        EXPECT_FALSE(fs::exists(world.token_file()));

        out = probe(world, {"get"}, c.bus);
        EXPECT_THAT(out.text, HasSubstr("token: (none)"));
    }
}

}  // namespace
}  // namespace corvale
