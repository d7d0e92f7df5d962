/*
 * Passes streamed text between threads through one string and two flags under one mutex. offer and
 * append set the scheduled mark and only take clears it, so a true result that leads to no take
 * blocks every later repaint.
 */
#include "core/conversation/latest_stream_update.h"

namespace corvale {

bool LatestStreamUpdate::offer(std::string full_text) {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(full_text);
    if (closed_ || scheduled_)
        return false;
    scheduled_ = true;
    return true;
}

bool LatestStreamUpdate::append(std::string_view piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return false;
    latest_.append(piece);
    if (scheduled_)
        return false;
    scheduled_ = true;
    return true;
}

std::optional<std::string> LatestStreamUpdate::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    scheduled_ = false;
    if (closed_)
        return std::nullopt;
    // A copy, because append keeps adding to the stored text.
    return latest_;
}

void LatestStreamUpdate::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

bool LatestStreamUpdate::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace corvale
