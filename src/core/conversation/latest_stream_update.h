#pragma once
// The one-slot repaint mailbox of a streamed answer: the worker appends every piece (or offers a
// whole text), the main loop takes the newest text. At most one repaint waits at any time, and
// none after close. Appending keeps the worker's cost per piece to the piece itself: copying the
// whole answer for every piece made a long answer quadratic.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

class LatestStreamUpdate {
  public:
    // Stores `full_text` as the latest. True only when the mailbox is open and no repaint was
    // waiting; the caller then schedules one (and it is now marked as scheduled).
    bool offer(std::string full_text);

    // The same for one more piece of the text the mailbox already holds.
    bool append(std::string_view piece);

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
