/*
 * Watches one port's open connections and shuts down those that wait too long for a request. The
 * request hooks record, by peer address and port, whether a connection is inside a request and
 * since when it has been waiting. Once a second the watchdog thread matches those records against
 * the sockets listed in /proc/self/fd. Both sides share connections_ under mutex_, and the peer
 * text is the only link between a library request and a socket.
 */
#include "header_deadline.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace devserver {

namespace {

std::string peer_key(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

// One socket as the scan saw it; the inode identifies it even after its descriptor number has been
// reused.
struct OpenSocket {
    int fd = -1;
    unsigned long inode = 0;
    std::string peer;
};

// Our accepted connections on `port`: connected IPv4 sockets whose local port is the server's.
std::vector<OpenSocket> accepted_sockets(int port) {
    std::vector<OpenSocket> found;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return found;
    const int dir_fd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that this directory scan
        // itself opened.
        if (end == entry->d_name || *end != '\0' || fd == dir_fd)
            continue;
        struct stat st {};
        if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in local{}, peer{};
        socklen_t length = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        length = sizeof peer;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;  // the listening socket
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        found.push_back({static_cast<int>(fd), static_cast<unsigned long>(st.st_ino),
                         peer_key(address, ntohs(peer.sin_port))});
    }
    closedir(dir);
    return found;
}

}  // namespace

HeaderDeadline::HeaderDeadline(int port, std::chrono::seconds deadline)
    : port_(port), deadline_(deadline), thread_([this] { watch(); }) {}

// The flag is set under the mutex so that watch() cannot miss the notification between testing it
// and going to sleep. The join then waits for a sweep in progress, so no member goes away under
// the thread.
HeaderDeadline::~HeaderDeadline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    thread_.join();
}

// May run before any sweep has seen the connection; the record made here then has inode 0, which
// sweep() fills in.
void HeaderDeadline::request_started(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    connections_[peer_key(req.remote_addr, req.remote_port)].in_request = true;
}

void HeaderDeadline::request_finished(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    Connection& c = connections_[peer_key(req.remote_addr, req.remote_port)];
    c.in_request = false;
    c.waiting_since = std::chrono::steady_clock::now();
}

void HeaderDeadline::watch() {
    std::unique_lock lock(mutex_);
    while (!stop_signal_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
        // sweep() takes this mutex itself, so calling it with the lock held would deadlock.
        lock.unlock();
        sweep();
        lock.lock();
    }
}

void HeaderDeadline::sweep() {
    const auto sockets = accepted_sockets(port_);
    const auto now = std::chrono::steady_clock::now();
    std::vector<OpenSocket> overdue;
    {
        std::lock_guard lock(mutex_);
        std::set<std::string> live;
        for (const OpenSocket& s : sockets) {
            live.insert(s.peer);
            auto [it, added] = connections_.try_emplace(s.peer);
            Connection& c = it->second;
            if (added || (c.inode != 0 && c.inode != s.inode)) {
                // A new connection (or a new socket that reuses a closed one's peer port).
                c = Connection{now, false, s.inode};
                continue;
            }
            if (c.inode == 0) {
                c.inode = s.inode;  // its first request arrived before this sweep saw it
                if (c.waiting_since == std::chrono::steady_clock::time_point{})
                    c.waiting_since = now;
            }
            // The comparison is strict: with a 10 s deadline, a connection waiting since second
            // 100 survives a sweep at 110 and is shut down at 111. Bytes that trickle in do not
            // move waiting_since.
            if (!c.in_request && now - c.waiting_since > deadline_)
                overdue.push_back(s);
        }
        for (auto it = connections_.begin(); it != connections_.end();)
            it = live.count(it->first) ? std::next(it) : connections_.erase(it);
    }
    // Check the descriptor still is that socket before shutting it down: it may have been
    // closed and reused since the scan.
    for (const OpenSocket& s : overdue) {
        struct stat st {};
        // shutdown() ends the connection but leaves the descriptor open, so closing it stays with
        // its owner.
        if (fstat(s.fd, &st) == 0 && static_cast<unsigned long>(st.st_ino) == s.inode)
            shutdown(s.fd, SHUT_RDWR);
    }
}

}  // namespace devserver
