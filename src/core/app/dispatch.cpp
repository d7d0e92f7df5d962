#include "core/app/dispatch.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "platform/thread_name.h"

namespace corvale {

void spawn_worker(const std::string& name, std::function<void()> fn) {
    std::thread([name, fn = std::move(fn)] {
        platform::set_current_thread_name(name);
        try {
            fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Exception in worker %s: %s\n", name.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "Exception in worker %s\n", name.c_str());
        }
    }).detach();
}

}  // namespace corvale
