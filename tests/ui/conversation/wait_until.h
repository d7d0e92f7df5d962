#pragma once
// Runs the event loop until a condition holds (QTRY_* macros do not report to GoogleTest).

#include <QElapsedTimer>
#include <QTest>

namespace corvale::testing {

template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace corvale::testing
