// The update dialog and the self-update, against a private development website, with a
// stand-in installer that records the arguments it was started with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "../../support/temp_dir.h"
#include "core/services/digest.h"
#include "core/update/installer_download.h"
#include "core/update/update_check.h"
#include "platform/process_start.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_widgets.h"
#include "ui/update/update_flow.h"
#include "update_site_suite.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Runs Qt events on the calling thread between tries, so work posted to the main loop gets done
// while waiting. The predicate may be called many times, which matters when it has side effects,
// as run_due() has. It is tried once more after the last pause, even when the deadline has passed
// by then.
template <typename Pred>
bool wait_for(Pred pred, int ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Hands immediate posts to Qt's loop and keeps the delayed ones, so a test sees what was
// scheduled and runs it by hand.
class RecordingLoop final : public Dispatcher {
  public:
    void post(std::function<void()> fn) const override { qt_main_loop()->post(std::move(fn)); }
    void post_after(int ms, std::function<void()> fn) const override {
        std::lock_guard lock(mutex_);
        delayed_.emplace_back(ms, std::move(fn));
    }
    std::vector<std::pair<int, std::function<void()>>> take() const {
        std::lock_guard lock(mutex_);
        // Leaves the list empty, so a callback is handed out once and the next call shows only
        // what was scheduled since.
        return std::exchange(delayed_, {});
    }
    // Runs the callbacks scheduled `ms` later, as if that time had passed; false when none is.
    bool run_due(int ms) const {
        // The due callbacks are moved out under the lock and run after it is released, because one
        // of them may call post_after(), which takes the same non-recursive mutex and would
        // deadlock. With delays 300000 and 250 in the list, run_due(250) runs the second and
        // leaves the first.
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            for (auto it = delayed_.begin(); it != delayed_.end();) {
                if (it->first == ms) {
                    due.push_back(std::move(it->second));
                    it = delayed_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& fn : due)
            fn();
        return !due.empty();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int, std::function<void()>>> delayed_;
};

// Prints its arguments, one a line, into a file beside itself.
const std::string STAND_IN_INSTALLER = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

// Fixture that joins the development website, an UpdateFlow pointed at it, and counters for the
// effects a test must not really have, such as shutting down. Printed output is captured
// throughout, since several tests read the log to learn why a check or download ended as it did.
class UpdateFlowTest : public testing::UpdateSiteSuite {
  protected:
    void SetUp() override {
        UpdateSiteSuite::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before server_ is used.
        if (HasFatalFailure())
            return;
        ::testing::internal::CaptureStdout();
        make_flow();
    }
    void TearDown() override {
        // The flow goes first and its workers are then given time to finish, so what they still
        // print lands in the capture that is read next.
        flow_.reset();
        wait_for([] { return workers_settled(); });
        log_ += ::testing::internal::GetCapturedStdout();
        // The failure messages went to the captured output too.
        if (HasFailure())
            std::fprintf(stderr, "%s\n", log_.c_str());
    }
    // Everything printed so far (the capture is restarted).
    const std::string& log() {
        // Reading the capture also ends it, so the text is added to log_ and a new capture begins.
        // The result therefore holds the whole test so far, not just the lines since the last
        // call.
        log_ += ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return log_;
    }

    // Replaces any earlier flow, dropping it before the new one is built. With installed set to
    // false the flow acts as a development build, which opens a web page instead of downloading.
    void make_flow(bool installed = true) {
        flow_.reset();
        UpdateContext ctx;
        ctx.website_url = server_->base_url();
        // The address is copied into the callback, so the check reads nothing from the fixture
        // while it runs.
        ctx.check = [url = server_->base_url()] {
            UpdateCheckOptions o;
            o.website_url = url;
            // Fixed, so tests choose the outcome through the published version: 3.13.174 is up to
            // date, while 3.13.175 and 3.14 are newer.
            o.installed_version = "3.13.174";
            return check_for_update(o);
        };
        ctx.font_size = [] { return json(13); };
        ctx.accent = [] { return std::string("#8B6BFF"); };
        ctx.is_installed_build = [installed] { return installed; };
        ctx.open_url = [this](const std::string& url) { opened_.push_back(url); };
        ctx.download_folder = dir_.path();
        // The installer really is started as a separate process, and the start is counted first.
        // The shutdown below is only counted, so the test program lives on.
        ctx.start_installer = [this](const fs::path& program,
                                     const std::vector<std::string>& args) {
            ++starts_;
            return platform::start_detached_process(program, args);
        };
        ctx.shutdown_for_update = [this] { ++shutdowns_; };
        // One second without data ends a download, short enough for the stall test to reach it.
        ctx.download_timeout_s = 1;
        ctx.main_loop = loop_;
        flow_ = std::make_unique<UpdateFlow>(std::move(ctx));
    }

    // Writes the manifest directly, so a test can leave out the size or give a wrong digest. The
    // stream is a temporary that is closed at the end of its statement, so the file is complete
    // before a check can ask for it.
    void serve_manifest(const nlohmann::json& manifest) {
        fs::create_directories(server_->data_dir() / "website");
        std::ofstream(server_->data_dir() / "website" / "version.json") << manifest.dump();
    }

    // One check, waited for until its result is in.
    void check_now() {
        flow_->_check_for_app_update();
        ASSERT_TRUE(wait_for([] { return workers_settled(); }));
        // The workers may have settled with their result still queued on the Qt loop, so the queue
        // is run once more before the caller looks at the dialog.
        QApplication::processEvents();
    }
    UpdateDialog* dialog() { return flow_->dialog(); }
    // A failed assertion here leaves only this helper, and the calling test goes on with the
    // failure recorded.
    void click(const QString& text) {
        ASSERT_NE(dialog(), nullptr);
        FocusedButton* b = dialog()->button(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Gives an empty string when there is no dialog, so failed() and the waits on a status can be
    // asked at any time.
    std::string status() {
        return dialog() ? dialog()->status_label()->text().toStdString() : std::string();
    }
    fs::path installer_args() const {
        return dir_.path() / (std::string(UPDATE_DOWNLOAD_NAME) + ".args");
    }
    bool failed() { return status() == "Update failed - try again later."; }

    testing::TempDir dir_;
    // Shared by each flow a test builds, so callbacks scheduled by a dropped flow stay in the list
    // until taken or run.
    std::shared_ptr<RecordingLoop> loop_ = std::make_shared<RecordingLoop>();
    std::unique_ptr<UpdateFlow> flow_;
    std::vector<std::string> opened_;
    int starts_ = 0;
    int shutdowns_ = 0;
    std::string log_;
};

TEST_F(UpdateFlowTest, NoDialogForTheSameVersionAndOneForANewer) {
    publish(STAND_IN_INSTALLER, "3.13.174");
    check_now();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_NE(log().find("Update check: already up to date (installed 3.13.174, latest 3.13.174)"),
              std::string::npos);

    publish(STAND_IN_INSTALLER, "3.13.175");
    check_now();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_NE(log().find("Showing update dialog for v3.13.175"), std::string::npos);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->windowTitle(), "Corvale");
    EXPECT_EQ(dialog()->size(), QSize(420, 238));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred across and a third of the free height down. On an 800 by 800 screen that is (190,
    // 187), with the division rounding down.
    EXPECT_EQ(dialog()->pos(), QPoint((screen.width() - 420) / 2, (screen.height() - 238) / 3));
    EXPECT_TRUE(dialog()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog()->windowFlags() & Qt::FramelessWindowHint);
    auto* version = dialog()->findChild<QLabel*>("update_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), "Version 3.13.175  \u2022  latest improvements");
    EXPECT_FALSE(dialog()->status_label()->isVisible());
    ASSERT_NE(dialog()->button("Update now"), nullptr);
    ASSERT_NE(dialog()->button("Not now"), nullptr);

    // A second check while it is open opens no second dialog.
    UpdateDialog* first = dialog();
    check_now();
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
}

TEST_F(UpdateFlowTest, ChecksRescheduleEveryFiveMinutesWithOneRequestEach) {
    publish(STAND_IN_INSTALLER, "3.13.174");
    ASSERT_TRUE(server_->clear_request_log());
    check_now();
    for (int round = 0; round < 3; ++round) {
        // Taking the list empties it, so a size of one in each round means that a check schedules
        // exactly one successor.
        auto delayed = loop_->take();
        ASSERT_EQ(delayed.size(), 1u);
        EXPECT_EQ(delayed[0].first, 300000);
        delayed[0].second();  // the five minutes have passed
        ASSERT_TRUE(wait_for([] { return workers_settled(); }));
    }
    // One request from check_now() and one from each of the three rounds.
    EXPECT_EQ(server_->request_log("/version.json").size(), 4u);
}

TEST_F(UpdateFlowTest, NotNowHoldsForTheRunEvenForANewerRelease) {
    publish(STAND_IN_INSTALLER, "3.14");
    check_now();
    click("Not now");
    ASSERT_TRUE(wait_for([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(flow_->ignored_for_this_run());

    publish(STAND_IN_INSTALLER, "3.15");
    check_now();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(server_->request_log("/version.json").size(), 2u) << "the checks go on";
}

TEST_F(UpdateFlowTest, UpdateNowStartsTheInstallerWithTheFourArgumentsThenShutsDown) {
    publish(STAND_IN_INSTALLER, "3.14");
    check_now();
    click("Update now");
    EXPECT_EQ(dialog()->button("Update now"), nullptr) << "the buttons go at once";
    EXPECT_EQ(dialog()->button("Not now"), nullptr);
    // Compares only the start of the text, which leaves room for progress after the dots.
    EXPECT_EQ(status().rfind("Downloading update...", 0), 0u);
    ASSERT_TRUE(wait_for([&] { return status() == "Restarting..."; })) << log();
    // run_due() gives false until the 250 ms callback has been scheduled, then takes it off the
    // list and runs it. The shutdown must be counted in that same pass, because a later pass would
    // find nothing left to run and the wait would time out.
    ASSERT_TRUE(wait_for([&] { return loop_->run_due(250) && shutdowns_ == 1; })) << log();
    ASSERT_TRUE(wait_for([&] { return fs::exists(installer_args()); }));
    std::string args;
    // The shell creates the file before printf fills it, so its existence is not enough. The full
    // text has 65 characters and the first three lines only 41, so more than 60 means the last
    // argument is being written too.
    ASSERT_TRUE(wait_for([&] {
        std::ifstream in(installer_args());
        std::stringstream s;
        s << in.rdbuf();
        args = s.str();
        return args.size() > 60;
    }));
    EXPECT_EQ(args, "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/FORCECLOSEAPPLICATIONS\n");
    EXPECT_EQ(starts_, 1);
}

TEST_F(UpdateFlowTest, DownloadWithoutContentLengthStillInstalls) {
    publish(STAND_IN_INSTALLER, "3.14");
    ASSERT_TRUE(server_->configure({{"installer_chunked", true}}));
    check_now();
    click("Update now");
    // Also ends on a failure, so a refused download is reported at once with the log instead of
    // after the full wait.
    ASSERT_TRUE(wait_for([&] { return (loop_->run_due(250) && shutdowns_ == 1) || failed(); }))
        << log();
    EXPECT_EQ(shutdowns_, 1) << log();
    EXPECT_EQ(starts_, 1);
}

TEST_F(UpdateFlowTest, RefusedDownloadsShowTheFailureAndStartNothing) {
    // The first manifest has the right digest but no size, so the file is refused for its length
    // alone. The second has the right size and a digest of 64 times 'e', so only the checksum can
    // refuse it.
    const std::string five_mb(5 * 1024 * 1024, 'f');
    const std::string digest = sha256_hex(five_mb);
    publish(five_mb, "3.14");
    struct Case {
        const char* name;
        nlohmann::json manifest;
        std::string reason;
    } cases[] = {
        {"5 MB without size",
         {{"version", "3.14"}, {"sha256", digest}},
         "Downloaded file looks far too small for a real installer - aborting."},
        {"digest mismatch",
         {{"version", "3.14"}, {"sha256", std::string(64, 'e')}, {"size", five_mb.size()}},
         "Downloaded file's checksum doesn't match the server's"},
    };
    for (const Case& c : cases) {
        // A new flow for each case, so the failed dialog of the case before is gone and the check
        // can open another.
        make_flow();
        serve_manifest(c.manifest);
        check_now();
        click("Update now");
        ASSERT_TRUE(wait_for([&] { return failed(); })) << c.name << log();
        // log() still holds the text of earlier cases, but the two reasons differ, so an old
        // message cannot satisfy a later case.
        EXPECT_NE(log().find("[WARNING] Self-update failed: " + c.reason), std::string::npos)
            << c.name;
        EXPECT_NE(dialog()->button("Close"), nullptr);
        EXPECT_NE(dialog()->button("Retry"), nullptr);
        EXPECT_FALSE(fs::exists(dir_.path() / UPDATE_DOWNLOAD_NAME)) << c.name;
        EXPECT_EQ(starts_, 0) << c.name;
        EXPECT_EQ(shutdowns_, 0) << c.name;
    }
}

TEST_F(UpdateFlowTest, StallGivesTheTimeOutThenRetryInstalls) {
    publish(STAND_IN_INSTALLER, "3.14");
    check_now();
    // Queued after the check and for the installer's path only. The stall of 2500 ms outlasts the
    // limit of one second set in make_flow(), which is where the 1000 milliseconds in the message
    // come from.
    ASSERT_TRUE(server_->queue(
        {{"method", "GET"}, {"path", "/downloads/CorvaleSetup.exe"}, {"stall_ms", 2500}}));
    click("Update now");
    ASSERT_TRUE(wait_for([&] { return failed(); })) << log();
    EXPECT_NE(log().find("[WARNING] Self-update failed: Operation timed out after 1000 "
                         "milliseconds without data"),
              std::string::npos)
        << log();
    EXPECT_EQ(starts_, 0);

    click("Retry");
    EXPECT_EQ(dialog()->button("Retry"), nullptr);
    EXPECT_EQ(status().rfind("Downloading update...", 0), 0u);
    ASSERT_TRUE(wait_for([&] { return loop_->run_due(250) && shutdowns_ == 1; })) << log();
    EXPECT_EQ(starts_, 1);
}

TEST_F(UpdateFlowTest, CloseAfterAFailureOffersTheUpdateAgainAtTheNextCheck) {
    publish(STAND_IN_INSTALLER, "3.14");
    check_now();
    ASSERT_TRUE(server_->queue(
        {{"method", "GET"}, {"path", "/downloads/CorvaleSetup.exe"}, {"status", 503}}));
    click("Update now");
    ASSERT_TRUE(wait_for([&] { return failed(); })) << log();
    click("Close");
    ASSERT_TRUE(wait_for([&] { return dialog() == nullptr; }));
    // Unlike "Not now", "Close" leaves the update open for this run, so the next check may show
    // the dialog again.
    EXPECT_FALSE(flow_->ignored_for_this_run());
    check_now();
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(UpdateFlowTest, DevelopmentBuildOpensTheGetStartedPageInstead) {
    // Replaces the installed-build flow that SetUp made.
    make_flow(/*installed=*/false);
    publish(STAND_IN_INSTALLER, "3.14");
    check_now();
    // Cleared after the check, so the log holds only the requests that the click causes.
    ASSERT_TRUE(server_->clear_request_log());
    click("Update now");
    ASSERT_TRUE(wait_for([&] { return dialog() == nullptr; }));
    EXPECT_EQ(opened_, std::vector<std::string>{server_->base_url() + "/get-started.html"});
    EXPECT_TRUE(server_->request_log("/downloads/CorvaleSetup.exe").empty());
    EXPECT_EQ(starts_, 0);
}

}  // namespace
}  // namespace corvale
