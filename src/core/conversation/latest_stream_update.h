#pragma once
// The one-slot repaint mailbox of a streamed answer: the worker offers every new full text, the
// main loop takes the newest one. At most one repaint waits at any time, and none after close.

#include <mutex>
#include <optional>
#include <string>

namespace corvale {

class LatestStreamUpdate {
  public:
    // Stores `full_text` as the latest. True only when the mailbox is open and no repaint was
    // waiting; the caller then schedules one (and it is now marked as scheduled).
    bool offer(std::string full_text);

    // Clears the scheduled mark and returns the latest text; nothing once closed.
    std::optional<std::string> take();

    // The stream has ended: no repaint from here on.
    void close();

    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::string latest_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace corvale
