#pragma once
// The hand-off from any thread to the main loop, and named short-lived workers. Core code gets
// a Dispatcher by reference so it stays free of the widget toolkit and testable.

#include <functional>
#include <string>

namespace corvale {

class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    // Runs `fn` on the main loop as soon as possible. Callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs `fn` on the main loop after `ms` milliseconds. Callable from any thread.
    virtual void post_after(int ms, std::function<void()> fn) = 0;
};

// Starts a detached worker thread named `name` (visible in debuggers and thread dumps). The
// worker must only reach the main loop through a Dispatcher. An exception escaping `fn` is
// printed to standard error and ends only that worker.
void spawn_worker(const std::string& name, std::function<void()> fn);

}  // namespace corvale
