#pragma once
// A deadline for request headers. The HTTP library's read time-out applies to each read, so a
// client that sends a byte now and then holds a worker for ever; with enough of them no worker
// is left. A watchdog thread looks at the open connections once a second and shuts down those
// that have been waiting for (the rest of) a request's headers longer than the deadline.
// Connections inside a request (a handler running, a stream being written) are left alone.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace devserver {

class HeaderDeadline {
  public:
    HeaderDeadline(int port, std::chrono::seconds deadline);
    ~HeaderDeadline();
    HeaderDeadline(const HeaderDeadline&) = delete;
    HeaderDeadline& operator=(const HeaderDeadline&) = delete;

    // The headers of a request on this connection have arrived (pre-routing).
    void request_started(const httplib::Request& req);
    // Its response has been written; the connection waits for the next request (logger).
    void request_finished(const httplib::Request& req);

  private:
    struct Connection {
        std::chrono::steady_clock::time_point waiting_since;
        bool in_request = false;
        unsigned long inode = 0;  // the socket behind this peer when last seen
    };
    void watch();
    void sweep();

    const int port_;
    const std::chrono::seconds deadline_;
    std::mutex mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::map<std::string, Connection> connections_;  // by peer "address:port"
    std::thread thread_;
};

}  // namespace devserver
