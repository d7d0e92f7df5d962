// The Linked Accounts tab against a private development server.

#include "ui/settings/linked_accounts_tab.h"

#include <gtest/gtest.h>
#include <QTest>

#include <memory>

#include "../../support/devserver_fixture.h"
#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "ui/components/focused_widgets.h"

namespace corvale {
namespace {

using testing::DevServer;
using testing::TempDir;

// Gives a test its own development server, a session already signed in, and a tab opened on
// demand. Replies arrive asynchronously, so the tests act on the widgets and then poll the status
// lines. The session is lent to the tab's requests as a raw pointer and must outlive them, which
// is what TearDown sees to.
class LinkedAccountsTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(server.start()) << server.last_error();
        const std::string token = server.create_account("ann@example.com", "correct horse battery");
        session = std::make_unique<AuthSession>(dir / "token.json");
        // Signs the session in with the new account's token, so requests made through it belong to
        // that account.
        session->store_token(token);
    }
    void TearDown() override {
        // The tab was given the page's raw pointer, so it goes first, while the page still exists.
        tab.reset();
        page.reset();
        // Background calls may still be using the session and the server. Both are destroyed after
        // TearDown, so the workers have to finish before it returns.
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }

    // Replaces the page before the tab, so a test that opens a second time must reset the old tab
    // first.
    LinkedAccountsTab* open() {
        page = std::make_unique<QWidget>();
        page->resize(560, 600);
        tab.reset(new LinkedAccountsTab(
            page.get(),
            LinkedAccountsContext{[this] {
                                      return ApiContext{server.base_url(), session.get()};
                                  },
                                  [this](const std::string& url) { opened.push_back(url); },
                                  [] { return std::string("#8B6BFF"); }}));
        page->show();
        return tab.get();
    }
    // Waits for the exact line, up to ten seconds, with the event loop running; false means it did
    // not appear in time.
    bool riot_says(const QString& text) {
        return QTest::qWaitFor([&] { return tab->riot_status()->text() == text; }, 10000);
    }
    bool battlenet_says(const QString& text) {
        return QTest::qWaitFor([&] { return tab->battlenet_status()->text() == text; }, 10000);
    }

    TempDir dir;
    DevServer server;
    std::unique_ptr<AuthSession> session;
    std::unique_ptr<QWidget> page;
    std::unique_ptr<LinkedAccountsTab> tab;
    // Addresses the tab asked to open, recorded here instead of starting a browser.
    std::vector<std::string> opened;
};

TEST_F(LinkedAccountsTabTest, ARiotIdInRegionLasIsLinkedAndShown) {
    open();
    ASSERT_TRUE(riot_says("Not connected. Enter the Riot ID shown as GameName#TAG."));
    // An unknown ID: the server's words after "Error: ", the typed values kept.
    QTest::keyClicks(tab->riot_name(), "Nobody");
    QTest::keyClicks(tab->riot_tag(), "NOPE");
    tab->riot_region()->setCurrentText("LAS");
    QTest::mouseClick(tab->button(tab->riot_row(), "Connect"), Qt::LeftButton);
    // Read right after the click with no wait between, so the progress line must be set before the
    // request is answered.
    EXPECT_EQ(tab->riot_status()->text(), "Verifying Riot ID...");
    ASSERT_TRUE(riot_says("Error: Riot ID Nobody#NOPE was not found."));
    EXPECT_EQ(tab->riot_name()->text(), "Nobody");
    EXPECT_EQ(tab->riot_region()->currentText(), "LAS");

    // The region is not chosen again: LAS has to survive the failed attempt, and the request
    // checked below depends on it.
    tab->riot_name()->setText("Corvale");
    tab->riot_tag()->setText("DEV");
    QTest::mouseClick(tab->button(tab->riot_row(), "Connect"), Qt::LeftButton);
    ASSERT_TRUE(riot_says("Connected: Corvale#DEV"));
    EXPECT_NE(tab->button(tab->riot_row(), "Disconnect"), nullptr);
    const auto log = server.request_log("/riot/connect");
    // The refused attempt is logged as well, so the successful one is the second entry, index 1.
    ASSERT_EQ(log.size(), 2u);
    const auto& body = log[1]["body"];
    // The log may hold the body as JSON text or as a parsed value; both are brought to the same
    // form before the field is read.
    const nlohmann::json sent =
        body.is_string() ? nlohmann::json::parse(body.get<std::string>()) : body;
    // The region shown as LAS has to go out under the platform route la2.
    EXPECT_EQ(sent["platform_route"], "la2");

    QTest::mouseClick(tab->button(tab->riot_row(), "Disconnect"), Qt::LeftButton);
    ASSERT_TRUE(riot_says("Not connected. Enter the Riot ID shown as GameName#TAG."));
    // Disconnecting clears the typed name, unlike a failed connect, which keeps it.
    EXPECT_TRUE(tab->riot_name()->text().isEmpty());
}

TEST_F(LinkedAccountsTabTest, BattleNetConnectOpensTheLoginAndRefreshShowsTheLink) {
    open();
    ASSERT_TRUE(battlenet_says("Not connected."));
    QTest::mouseClick(tab->button(tab->battlenet_row(), "Connect Battle.net"), Qt::LeftButton);
    ASSERT_TRUE(battlenet_says("Complete the login in your browser, then click Refresh below."));
    // Exactly one address must have been opened. The test then plays the browser's part: it strips
    // the server's base address from the front and requests the remaining path itself.
    ASSERT_EQ(opened.size(), 1u);
    // The player's browser follows the address; then Refresh.
    EXPECT_EQ(server.get(opened[0].substr(server.base_url().size())).status, 200);
    QTest::mouseClick(tab->button(tab->battlenet_row(), QString::fromUtf8("\u21bb Refresh")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab->battlenet_status()->text().startsWith("Connected: "); }, 10000));
    EXPECT_NE(tab->button(tab->battlenet_row(), "Disconnect"), nullptr);
}

// Puts prepared replies in front of the status request and checks the line and the buttons that
// follow. A reply that says connected but has no battletag still gets a name, and a 201 counts as
// an error even though its body says connected.
TEST_F(LinkedAccountsTabTest, StatusRepliesTheTabMeets) {
    struct Case {
        const char* name;
        nlohmann::json script;
        QString line;
        const char* button;  // null: no buttons at all
    };
    const Case cases[] = {
        {"without battletag",
         {{"status", 200}, {"body", {{"connected", true}}}},
         "Connected: Connected",
         "Disconnect"},
        {"expired",
         {{"status", 200},
          {"body", {{"connected", true}, {"battletag", "A#1"}, {"expired", true}}}},
         "A#1 - connection expired, reconnect to keep character info available.",
         "Reconnect"},
        {"server error",
         {{"status", 500}, {"body", "<html>oops</html>"}},
         "Error: HTTP 500",
         nullptr},
        {"created", {{"status", 201}, {"body", {{"connected", true}}}}, "Error: HTTP 201", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json s = c.script;
        s["method"] = "GET";
        s["path"] = "/battlenet/status";
        // Queued before the tab opens, because opening it is what sends the status request that
        // takes this reply.
        ASSERT_TRUE(server.queue(s));
        // open() replaces the page, so the previous case's tab has to be gone by then.
        tab.reset();
        open();
        ASSERT_TRUE(battlenet_says(c.line)) << tab->battlenet_status()->text().toStdString();
        if (c.button) {
            EXPECT_NE(tab->button(tab->battlenet_row(), c.button), nullptr);
            // Disconnect must be present exactly when the case names it; for the expired link,
            // Reconnect stands without it.
            EXPECT_EQ(tab->button(tab->battlenet_row(), "Disconnect") != nullptr,
                      std::string(c.button) == "Disconnect");
        } else {
            EXPECT_TRUE(tab->battlenet_row()->findChildren<FocusedButton*>().isEmpty() ||
                        tab->button(tab->battlenet_row(), QString::fromUtf8("\u21bb Refresh")) ==
                            nullptr);
        }
    }
}

}  // namespace
}  // namespace corvale
