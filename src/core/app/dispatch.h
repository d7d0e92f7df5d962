#pragma once
// Workers and their owners. Blocking work runs on a small shared pool of named worker threads;
// its result goes back to an owner on the main loop, and only while that owner lives. An owner
// never waits for its workers: a worker whose owner is gone finishes and its result is dropped.
//
// A worker never holds its owner. It holds an OwnerLink, a copyable handle that finds the owner
// on the main thread when a callback is due and hands it to the callback as an argument; the
// callback does nothing when the owner is gone. Core code gets the main loop as a Dispatcher so
// it stays free of the widget toolkit and testable.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace corvale {

// The main loop, as seen from any thread. The main loop must outlive every worker that can
// reach it: workers hold it by shared_ptr (inside an OwnerLink), never by reference.
class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    // Runs `fn` on the main loop as soon as possible. Callable from any thread.
    virtual void post(std::function<void()> fn) const = 0;
    // Runs `fn` on the main loop after `ms` milliseconds. Callable from any thread.
    virtual void post_after(int ms, std::function<void()> fn) const = 0;

  protected:
    Dispatcher() = default;
    Dispatcher(const Dispatcher&) = default;
    Dispatcher& operator=(const Dispatcher&) = default;
};

// Runs `fn` on a thread of the shared worker pool, named `name` while it runs (visible in
// debuggers and thread dumps). An exception escaping `fn` is printed to standard error as
// "Exception in worker <name>: <what>" and the pool goes on. Callable from any thread.
void spawn_worker(std::string name, std::function<void()> fn);

// True when no worker is queued or running and nothing a worker posted waits for the main loop
// (a callback scheduled from the main thread itself does not count). Lets a test see that a
// late result has arrived, and was dropped, instead of sleeping.
bool workers_settled();

// Runs a main-loop callback; an exception that escapes it is printed to standard error as
// "Exception in main-loop callback: <what>" and the loop goes on.
void run_guarded(const std::function<void()>& fn);

namespace detail {
// Counts what a pool thread posts from the moment it is posted until its callback has run or
// been dropped (the returned token is released); empty on other threads.
std::shared_ptr<const void> result_in_transit();
}  // namespace detail

// A copyable handle on an owner of type T that lives on the main thread. post and post_after
// are callable from any thread; the callback runs on the main loop with the owner, and not at
// all once the owner is gone. The owner is looked up on the main thread only.
template <typename T>
class OwnerLink final : public Dispatcher {
  public:
    // `find` runs on the main thread and returns the owner, or null once it is gone; for
    // owners that can be kept alive it keeps them alive while the callback runs.
    using Find = std::function<std::shared_ptr<T>()>;

    OwnerLink(std::shared_ptr<const Dispatcher> main_loop, Find find)
        : main_loop_(std::move(main_loop)), find_(std::make_shared<const Find>(std::move(find))) {}

    void post(std::function<void(T&)> fn) const { main_loop_->post(deliver(std::move(fn))); }
    void post_after(int ms, std::function<void(T&)> fn) const {
        main_loop_->post_after(ms, deliver(std::move(fn)));
    }

    // The same for callbacks that need nothing of the owner but its being alive.
    void post(std::function<void()> fn) const override {
        main_loop_->post(deliver([fn = std::move(fn)](T&) { fn(); }));
    }
    void post_after(int ms, std::function<void()> fn) const override {
        main_loop_->post_after(ms, deliver([fn = std::move(fn)](T&) { fn(); }));
    }

  private:
    std::function<void()> deliver(std::function<void(T&)> fn) const {
        return [find = find_, fn = std::move(fn), transit = detail::result_in_transit()] {
            run_guarded([&] {
                if (const std::shared_ptr<T> owner = (*find)())
                    fn(*owner);
            });
        };
    }

    std::shared_ptr<const Dispatcher> main_loop_;
    std::shared_ptr<const Find> find_;
};

// A link to an owner kept by shared_ptr: callbacks run while `owner` can be locked.
template <typename T>
OwnerLink<T> link_to(std::shared_ptr<const Dispatcher> main_loop, std::weak_ptr<T> owner) {
    return OwnerLink<T>(std::move(main_loop), [owner = std::move(owner)] { return owner.lock(); });
}

// The lifetime token of an owner that is neither kept by shared_ptr nor a QObject: a member of
// the owner (made on the main thread) whose links deliver only until the owner is destroyed.
template <typename T>
class OwnerToken {
  public:
    OwnerToken(T* owner, std::shared_ptr<const Dispatcher> main_loop)
        : self_(owner, [](T*) {}), link_(link_to(std::move(main_loop), std::weak_ptr<T>(self_))) {}
    OwnerToken(const OwnerToken&) = delete;
    OwnerToken& operator=(const OwnerToken&) = delete;

    const OwnerLink<T>& link() const { return link_; }

  private:
    std::shared_ptr<T> self_;  // does not own: it only tells the links whether the owner lives
    OwnerLink<T> link_;
};

// Runs `work()` on the pool as worker `name`, then `then(owner, result)` (or `then(owner)` when
// `work` returns nothing) on the main loop, only while the owner lives. Everything `work` needs
// is captured by value: it must not touch the owner. When `work` throws, the exception is
// reported and `then` is not called. The result must be copyable.
template <typename T, typename Work, typename Then>
void run_then(const OwnerLink<T>& owner, std::string name, Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    spawn_worker(
        std::move(name), [owner, work = std::move(work), then = std::move(then)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
                owner.post(std::function<void(T&)>([then](T& self) mutable { then(self); }));
            } else {
                owner.post(std::function<void(T&)>(
                    [then, result = work()](T& self) mutable { then(self, std::move(result)); }));
            }
        });
}

}  // namespace corvale
