#pragma once
// The main-loop hand-off over Qt's event loop, and owner links to QObjects.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <type_traits>

#include "core/app/dispatch.h"

namespace corvale {

// Posts to the thread of a context object; once the context is destroyed every post is
// dropped. Safe against the context's destruction on another thread: the context is forgotten
// under a lock from its destroyed() signal, and a callback already queued goes with it.
class QtDispatcher final : public Dispatcher {
  public:
    // Main thread (the context's thread).
    explicit QtDispatcher(QObject* context);
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void post(std::function<void()> fn) const override;
    void post_after(int ms, std::function<void()> fn) const override;

  private:
    struct State;
    std::shared_ptr<State> state_;
    QMetaObject::Connection forget_;
};

// The program's main loop: one dispatcher on the QCoreApplication, made on first use (main
// thread). When no application exists, or it has gone, every post is dropped.
std::shared_ptr<const Dispatcher> qt_main_loop();

// A link to a QObject owner (main thread): callbacks run on the main loop only while `owner`
// exists. The QPointer is made here and read on the main thread only.
template <typename T>
OwnerLink<T> link_to(T* owner) {
    static_assert(std::is_base_of_v<QObject, T>, "the owner of a Qt link is a QObject");
    return OwnerLink<T>(qt_main_loop(), [guard = QPointer<T>(owner)]() -> std::shared_ptr<T> {
        T* alive = guard.data();
        if (alive == nullptr)
            return {};
        return std::shared_ptr<T>(alive, [](T*) {});
    });
}

// run_then with a QObject owner: `then(owner, result)` runs on the main loop while it exists.
template <typename T, typename Work, typename Then>
void run_then(T* owner, std::string name, Work work, Then then) {
    run_then(link_to(owner), std::move(name), std::move(work), std::move(then));
}

}  // namespace corvale
