// An exception thrown by a connected slot, a timer or an event handler is reported and the main
// loop goes on. Its own main: the program's QApplication replaces the plain one of the others.

#include "ui/app/guarded_application.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvale {
namespace {

using ::testing::HasSubstr;

// Not derived from std::exception, so there is no what() to print: the expected report for it ends
// after the type name.
struct Failure {};

// Emits a signal through a queued connection, the way workers reach widgets.
class Emitter : public QObject {
    Q_OBJECT

  signals:
    void fired();
};

struct Route {
    // Becomes the last part of the test's name through the generator passed to the instantiation,
    // so labels must be unique and made of letters, digits or underscores.
    const char* label;
    // Makes `thrower` run from the main loop.
    std::function<void(QObject& context, std::function<void()> thrower)> start;
};

class GuardedApplicationRoute : public ::testing::TestWithParam<Route> {};

TEST_P(GuardedApplicationRoute, ExceptionIsReportedAndTheLoopGoesOn) {
    const std::pair<std::function<void()>, std::string> throwers[] = {
        {[] { throw std::runtime_error("slot failed"); },
         "Exception in main-loop callback: std::runtime_error: slot failed\n"},
        {[] { throw Failure{}; },
         "Exception in main-loop callback: corvale::(anonymous namespace)::Failure\n"},
    };
    for (const auto& [thrower, report] : throwers) {
        // A new context per thrower: its destruction at the end of the pass cuts the connections
        // made for that thrower.
        QObject context;
        bool thrown = false;
        ::testing::internal::CaptureStderr();
        // `thrower` is a structured binding, which C++17 lambdas cannot capture by plain name,
        // hence the init-capture.
        GetParam().start(context, [&thrown, thrower = thrower] {
            thrown = true;
            thrower();
        });
        // The loop still runs work queued after the failure.
        bool later = false;
        // Must be queued after start(): it fires once and copies `thrown`, so running ahead of the
        // thrower would leave `later` false until the wait times out.
        QTimer::singleShot(0, &context, [&] { later = thrown; });
        const bool ran = QTest::qWaitFor([&] { return later; }, 30000);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // Checked only after the capture has ended, so a failed wait does not leave stderr
        // redirected.
        ASSERT_TRUE(ran);
        EXPECT_THAT(printed, HasSubstr(report));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, GuardedApplicationRoute,
    ::testing::Values(Route{"Timer",
                            [](QObject& context, std::function<void()> thrower) {
                                QTimer::singleShot(0, &context, thrower);
                            }},
                      Route{"QueuedSignal",
                            [](QObject& context, std::function<void()> thrower) {
                                auto* emitter = new Emitter;
                                // The context owns the emitter and deletes it at the end of the
                                // pass.
                                emitter->setParent(&context);
                                QObject::connect(emitter, &Emitter::fired, &context, thrower,
                                                 Qt::QueuedConnection);
                                emit emitter->fired();
                            }},
                      Route{"ButtonClick",
                            [](QObject& context, std::function<void()> thrower) {
                                auto* button = new QPushButton("Ask");
                                button->setParent(nullptr);
                                // A widget cannot be the child of a plain QObject, so the button's
                                // lifetime is tied to the context through this signal.
                                QObject::connect(&context, &QObject::destroyed, button,
                                                 &QObject::deleteLater);
                                QObject::connect(button, &QPushButton::clicked, &context, thrower);
                                button->show();
                                // The click waits for the main loop; clicking directly would run
                                // the throwing slot inside start(), within the test body.
                                QTimer::singleShot(0, button, [button] {
                                    QTest::mouseClick(button, Qt::LeftButton);
                                });
                            }}),
    [](const auto& route) { return std::string(route.param.label); });

}  // namespace
}  // namespace corvale

int main(int argc, char** argv) {
    // The platform is read when the application object is built, so the default has to be set
    // before that; a value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    corvale::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "guarded_application_test.moc"
