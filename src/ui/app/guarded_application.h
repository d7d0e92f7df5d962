#pragma once
// The program's QApplication: an exception escaping any event handler, timer or connected slot
// is reported like one escaping a main-loop callback, and the loop goes on.

#include <QApplication>

namespace corvale {

class GuardedApplication final : public QApplication {
    Q_OBJECT

  public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace corvale
