// Foreground window and process on X11 through EWMH: the window manager publishes the active
// window on the root window (_NET_ACTIVE_WINDOW) and each client its title and process id.
// Requests go out over xcb so that every reply is waited for with a deadline and errors come back
// as values (a destroyed window is BadWindow, not a process-wide error handler). Xlib shares the
// connection only to convert legacy WM_NAME encodings.

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fullscreen_state.h"
#include "platform/window_utils.h"
#include "platform/x11/utf8_text.h"

namespace corvale::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Longest property we read: a 64 KB title fits with room to spare.
constexpr std::uint32_t MAX_PROPERTY_LONGS = 64 * 1024;

enum AtomId {
    NET_SUPPORTING_WM_CHECK,
    NET_ACTIVE_WINDOW,
    NET_WM_NAME,
    NET_WM_PID,
    NET_FRAME_EXTENTS,
    UTF8_STRING,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_DESKTOP,
    NET_WM_STATE,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_BYPASS_COMPOSITOR,
    ATOM_COUNT
};
constexpr const char* ATOM_NAMES[ATOM_COUNT] = {"_NET_SUPPORTING_WM_CHECK",
                                                "_NET_ACTIVE_WINDOW",
                                                "_NET_WM_NAME",
                                                "_NET_WM_PID",
                                                "_NET_FRAME_EXTENTS",
                                                "UTF8_STRING",
                                                "_NET_WM_WINDOW_TYPE",
                                                "_NET_WM_WINDOW_TYPE_DESKTOP",
                                                "_NET_WM_STATE",
                                                "_NET_WM_STATE_FULLSCREEN",
                                                "_NET_WM_BYPASS_COMPOSITOR"};

struct Connection {
    Display* dpy = nullptr;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t atoms[ATOM_COUNT] = {};
    bool broken = false;
};

// Opening a display reads the server's greeting without a time limit, so it runs on a helper
// thread; a late connection is kept for the next query instead of being thrown away.
struct PendingOpen {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Display* dpy = nullptr;
};

std::mutex g_mutex;
std::unique_ptr<Connection> g_conn;
std::shared_ptr<PendingOpen> g_pending;

template <typename Reply>
struct ReplyPtr {
    Reply* p = nullptr;
    ReplyPtr() = default;
    explicit ReplyPtr(Reply* r) : p(r) {}
    ReplyPtr(ReplyPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
    ReplyPtr& operator=(ReplyPtr&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~ReplyPtr() { std::free(p); }
    Reply* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Waits for the reply of request `seq` until `deadline`. A time-out or a broken connection marks
// the connection unusable (its pending reply would confuse later requests).
template <typename Reply>
ReplyPtr<Reply> wait_reply(Connection& conn, unsigned int seq, Clock::time_point deadline) {
    xcb_flush(conn.c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(conn.c, seq, &reply, &error)) {
            std::free(error);
            return ReplyPtr<Reply>(static_cast<Reply*>(reply));
        }
        if (xcb_connection_has_error(conn.c)) {
            conn.broken = true;
            return {};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            conn.broken = true;
            return {};
        }
        pollfd pfd{xcb_get_file_descriptor(conn.c), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
}

Display* open_display_bounded(Clock::time_point deadline) {
    if (!g_pending) {
        g_pending = std::make_shared<PendingOpen>();
        std::thread([pending = g_pending] {
            Display* dpy = XOpenDisplay(nullptr);
            if (dpy != nullptr) {
                // xcb owns the event queue, so an error for a request we did not wait on lands
                // there (and is drained) instead of in Xlib's handler, which ends the process.
                XSetEventQueueOwner(dpy, XCBOwnsEventQueue);
                // Warms Xlib's atom cache: the text conversion looks these up and must not make a
                // round trip of its own later.
                char* names[] = {const_cast<char*>("COMPOUND_TEXT"),
                                 const_cast<char*>("UTF8_STRING"), const_cast<char*>("TEXT"),
                                 const_cast<char*>("STRING")};
                Atom atoms[4];
                XInternAtoms(dpy, names, 4, False, atoms);
            }
            std::lock_guard lock(pending->m);
            pending->dpy = dpy;
            pending->done = true;
            pending->cv.notify_all();
        }).detach();
    }
    std::unique_lock lock(g_pending->m);
    if (!g_pending->cv.wait_until(lock, deadline, [&] { return g_pending->done; }))
        return nullptr;
    Display* dpy = g_pending->dpy;
    lock.unlock();
    g_pending.reset();
    return dpy;
}

Connection* connection(Clock::time_point deadline) {
    if (g_conn && g_conn->broken) {
        // A connection with a reply still owed is abandoned, not closed: closing syncs with a
        // server that may be the one not answering.
        g_conn.release();
    }
    if (g_conn)
        return g_conn.get();
    Display* dpy = open_display_bounded(deadline);
    if (dpy == nullptr)
        return nullptr;
    auto conn = std::make_unique<Connection>();
    conn->dpy = dpy;
    conn->c = XGetXCBConnection(dpy);
    conn->root = static_cast<xcb_window_t>(DefaultRootWindow(dpy));
    xcb_intern_atom_cookie_t cookies[ATOM_COUNT];
    for (int i = 0; i < ATOM_COUNT; ++i) {
        cookies[i] = xcb_intern_atom(
            conn->c, 0, static_cast<std::uint16_t>(std::strlen(ATOM_NAMES[i])), ATOM_NAMES[i]);
    }
    for (int i = 0; i < ATOM_COUNT; ++i) {
        auto reply = wait_reply<xcb_intern_atom_reply_t>(*conn, cookies[i].sequence, deadline);
        if (!reply) {
            if (conn->broken)
                conn.release();
            return nullptr;
        }
        conn->atoms[i] = reply->atom;
    }
    g_conn = std::move(conn);
    return g_conn.get();
}

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t items = 0;
};

std::optional<Property> get_property(Connection& conn, xcb_window_t window, xcb_atom_t name,
                                     xcb_atom_t type, Clock::time_point deadline) {
    const auto cookie = xcb_get_property(conn.c, 0, window, name, type, 0, MAX_PROPERTY_LONGS);
    auto reply = wait_reply<xcb_get_property_reply_t>(conn, cookie.sequence, deadline);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    Property prop;
    prop.type = reply->type;
    prop.format = reply->format;
    prop.items = reply->value_len;
    const int length = xcb_get_property_value_length(reply.p);
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.p));
    if (length > 0)
        prop.bytes.assign(data, data + length);
    return prop;
}

std::optional<std::uint32_t> get_cardinal(Connection& conn, xcb_window_t window, xcb_atom_t name,
                                          xcb_atom_t type, Clock::time_point deadline) {
    auto prop = get_property(conn, window, name, type, deadline);
    if (!prop || prop->format != 32 || prop->bytes.size() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, prop->bytes.data(), 4);
    return value;
}

// The active client window, or 0. A window manager that went away leaves a stale
// _NET_ACTIVE_WINDOW behind; its check window then no longer exists (or no longer points at
// itself), and nothing is in front as far as we can tell.
xcb_window_t active_window(Connection& conn, Clock::time_point deadline) {
    const auto check = get_cardinal(conn, conn.root, conn.atoms[NET_SUPPORTING_WM_CHECK],
                                    XCB_ATOM_WINDOW, deadline);
    if (!check || *check == 0)
        return 0;
    const auto self =
        get_cardinal(conn, *check, conn.atoms[NET_SUPPORTING_WM_CHECK], XCB_ATOM_WINDOW, deadline);
    if (!self || *self != *check)
        return 0;
    const auto active =
        get_cardinal(conn, conn.root, conn.atoms[NET_ACTIVE_WINDOW], XCB_ATOM_WINDOW, deadline);
    return active ? *active : 0;
}

std::string window_title(Connection& conn, xcb_window_t window, Clock::time_point deadline) {
    if (auto name =
            get_property(conn, window, conn.atoms[NET_WM_NAME], conn.atoms[UTF8_STRING], deadline);
        name && name->format == 8 && !name->bytes.empty()) {
        return std::string(name->bytes.begin(), name->bytes.end());
    }
    auto legacy = get_property(conn, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, deadline);
    if (!legacy || legacy->format != 8 || legacy->bytes.empty())
        return "";
    // STRING (Latin-1), COMPOUND_TEXT or UTF8_STRING: Xlib knows every legacy encoding.
    legacy->bytes.push_back(0);
    XTextProperty text{};
    text.value = legacy->bytes.data();
    text.encoding = legacy->type;
    text.format = 8;
    text.nitems = legacy->bytes.size() - 1;
    char** list = nullptr;
    int count = 0;
    std::string result;
    if (Xutf8TextPropertyToTextList(conn.dpy, &text, &list, &count) >= Success && list != nullptr) {
        if (count > 0 && list[0] != nullptr)
            result = list[0];
        XFreeStringList(list);
    }
    return result;
}

std::string ascii_lower(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
}

std::string read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data;
    data.resize(4096);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return data;
}

std::string base_name_any_separator(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_wine_loader(const std::string& file_name) {
    return file_name == "wine" || file_name == "wine64" || file_name == "wine-preloader" ||
           file_name == "wine64-preloader";
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct ProcessImage {
    std::string name;
    std::string path;
};

// The executable behind a process id. Wine (and so Proton) runs every Windows program in a
// loader and rewrites the command line to the Windows path of the .exe, so for those the .exe
// is the image that counts.
std::optional<ProcessImage> process_image(std::uint32_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(proc + "/exe", ec);
    std::string exe_path = ec ? std::string() : exe.string();
    const std::string deleted = " (deleted)";
    if (ends_with(exe_path, deleted))
        exe_path.resize(exe_path.size() - deleted.size());
    std::string comm = read_small_file(proc + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
        comm.pop_back();
    if (exe_path.empty() && comm.empty())
        return std::nullopt;  // gone, or not ours to see

    const std::string exe_name = base_name_any_separator(exe_path);
    if (exe_path.empty() || is_wine_loader(exe_name) || ends_with(ascii_lower(comm), ".exe")) {
        const std::string cmdline = read_small_file(proc + "/cmdline");
        const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        if (ends_with(ascii_lower(argv0), ".exe"))
            return ProcessImage{base_name_any_separator(argv0), argv0};
        if (exe_path.empty())
            return ProcessImage{comm, ""};
    }
    return ProcessImage{exe_name, exe_path};
}

std::string host_name() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return "";
    return buffer;
}

// The process id of a window's client, when that client runs on this machine.
std::optional<std::uint32_t> window_pid(Connection& conn, xcb_window_t window,
                                        Clock::time_point deadline) {
    const auto pid =
        get_cardinal(conn, window, conn.atoms[NET_WM_PID], XCB_ATOM_CARDINAL, deadline);
    if (!pid || *pid == 0)
        return std::nullopt;
    if (auto machine = get_property(conn, window, XCB_ATOM_WM_CLIENT_MACHINE,
                                    XCB_GET_PROPERTY_TYPE_ANY, deadline);
        machine && !machine->bytes.empty()) {
        const std::string remote(machine->bytes.begin(), machine->bytes.end());
        if (remote.c_str() != host_name())
            return std::nullopt;  // another machine's process id means nothing here
    }
    return pid;
}

// Events and stray errors are of no interest; dropping them keeps the queue from growing.
void drain_events(Connection& conn) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn.c))
        std::free(event);
}

template <typename Fn>
auto with_active_window(Fn&& fn)
    -> decltype(fn(std::declval<Connection&>(), xcb_window_t{}, Clock::time_point{})) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WINDOW_QUERY_TIMEOUT_MS);
    std::lock_guard lock(g_mutex);
    Connection* conn = connection(deadline);
    if (conn == nullptr)
        return {};
    drain_events(*conn);
    const xcb_window_t window = active_window(*conn, deadline);
    if (window == 0)
        return {};
    return fn(*conn, window, deadline);
}

std::optional<ProcessImage> active_process_image() {
    const auto pid = with_active_window([](Connection& conn, xcb_window_t window, auto deadline) {
        return window_pid(conn, window, deadline);
    });
    return pid ? process_image(*pid) : std::nullopt;
}

}  // namespace

std::string get_active_window_title() {
    const std::string raw =
        with_active_window([](Connection& conn, xcb_window_t window, auto deadline) -> std::string {
            return window_title(conn, window, deadline);
        });
    return trim_ascii_whitespace(sanitize_utf8(raw));
}

std::string get_active_process_name() {
    const auto image = active_process_image();
    return image ? ascii_lower(sanitize_utf8(image->name)) : std::string();
}

std::string get_active_process_path() {
    const auto image = active_process_image();
    return image ? ascii_lower(sanitize_utf8(image->path)) : std::string();
}

bool is_own_process_foreground() {
    const auto pid = with_active_window([](Connection& conn, xcb_window_t window, auto deadline) {
        return window_pid(conn, window, deadline);
    });
    return pid && *pid == static_cast<std::uint32_t>(::getpid());
}

ForegroundOwner get_foreground_owner() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WINDOW_QUERY_TIMEOUT_MS);
    std::lock_guard lock(g_mutex);
    Connection* conn = connection(deadline);
    if (conn == nullptr)
        return ForegroundOwner::nobody;
    drain_events(*conn);
    const xcb_window_t window = active_window(*conn, deadline);
    if (window == 0 || window == conn->root)
        return ForegroundOwner::nobody;
    // A file manager's desktop is a client window too, but it is nobody's program in front.
    if (auto type =
            get_property(*conn, window, conn->atoms[NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, deadline);
        type && type->format == 32) {
        for (std::size_t i = 0; i + 4 <= type->bytes.size(); i += 4) {
            std::uint32_t atom = 0;
            std::memcpy(&atom, type->bytes.data() + i, 4);
            if (atom == conn->atoms[NET_WM_WINDOW_TYPE_DESKTOP])
                return ForegroundOwner::nobody;
        }
    }
    if (conn->broken)
        return ForegroundOwner::nobody;
    const auto pid = window_pid(*conn, window, deadline);
    if (conn->broken)
        return ForegroundOwner::nobody;
    return pid && *pid == static_cast<std::uint32_t>(::getpid()) ? ForegroundOwner::own_process
                                                                 : ForegroundOwner::other_process;
}

std::optional<WindowRect> get_active_window_rect() {
    return with_active_window([](Connection& conn, xcb_window_t window,
                                 auto deadline) -> std::optional<WindowRect> {
        const auto geometry_cookie = xcb_get_geometry(conn.c, window);
        const auto origin_cookie = xcb_translate_coordinates(conn.c, window, conn.root, 0, 0);
        auto geometry =
            wait_reply<xcb_get_geometry_reply_t>(conn, geometry_cookie.sequence, deadline);
        auto origin =
            wait_reply<xcb_translate_coordinates_reply_t>(conn, origin_cookie.sequence, deadline);
        if (!geometry || !origin)
            return std::nullopt;
        // The decorations the window manager drew around the client: left, right, top, bottom.
        std::int32_t extents[4] = {0, 0, 0, 0};
        if (auto frame = get_property(conn, window, conn.atoms[NET_FRAME_EXTENTS],
                                      XCB_ATOM_CARDINAL, deadline);
            frame && frame->format == 32 && frame->bytes.size() >= 16) {
            std::uint32_t raw[4];
            std::memcpy(raw, frame->bytes.data(), sizeof(raw));
            for (int i = 0; i < 4; ++i)
                extents[i] = static_cast<std::int32_t>(std::min<std::uint32_t>(raw[i], 10000));
        }
        WindowRect rect;
        rect.left = origin->dst_x - extents[0];
        rect.top = origin->dst_y - extents[2];
        rect.right = origin->dst_x + geometry->width + extents[1];
        rect.bottom = origin->dst_y + geometry->height + extents[3];
        return rect;
    });
}

// Asked on every hotkey press, so it uses the shared connection instead of opening one. The
// root's _NET_ACTIVE_WINDOW is read as it stands: a game needs no window manager check here.
bool is_foreground_exclusive_fullscreen() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WINDOW_QUERY_TIMEOUT_MS);
    std::lock_guard lock(g_mutex);
    Connection* conn = connection(deadline);
    if (conn == nullptr)
        return false;
    drain_events(*conn);
    const auto window =
        get_cardinal(*conn, conn->root, conn->atoms[NET_ACTIVE_WINDOW], XCB_ATOM_WINDOW, deadline);
    if (!window || *window == 0)
        return false;
    const auto state =
        get_property(*conn, *window, conn->atoms[NET_WM_STATE], XCB_ATOM_ATOM, deadline);
    if (!state || state->format != 32)
        return false;
    bool fullscreen = false;
    for (std::size_t i = 0; i + 4 <= state->bytes.size() && !fullscreen; i += 4) {
        std::uint32_t atom = 0;
        std::memcpy(&atom, state->bytes.data() + i, 4);
        fullscreen = atom == conn->atoms[NET_WM_STATE_FULLSCREEN];
    }
    if (!fullscreen)
        return false;
    const auto bypass = get_cardinal(*conn, *window, conn->atoms[NET_WM_BYPASS_COMPOSITOR],
                                     XCB_ATOM_CARDINAL, deadline);
    return bypass && *bypass == 1;
}

void force_foreground_and_free_mouse(std::uintptr_t window_handle) {
    // X has no way to lift another client's pointer grab; what it has is asking the window
    // manager to activate a window, which is what a pager does (source indication 2).
    // This is on the hotkey's path to the panel, so it waits for nothing: no reply is asked
    // for (asking again for a window that is already active does no harm), and while another
    // thread's query holds the connection the toolkit's own activation request is the one sent.
    if (window_handle == 0)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WINDOW_QUERY_TIMEOUT_MS);
    std::unique_lock lock(g_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    Connection* conn = connection(deadline);
    if (conn == nullptr)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window_handle);
    event.type = conn->atoms[NET_ACTIVE_WINDOW];
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn->c, 0, conn->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(conn->c);
    drain_events(*conn);
}

}  // namespace corvale::platform
