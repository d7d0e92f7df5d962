/*
 * Gives a test two signed-up players, alice and bob, on the suite's server, and drives the feed
 * widget for either of them. SetUp creates the accounts, and context_for ties a SquadFeed to one
 * player's state, which feed and test then share by pointer. Deliveries are counted per feed: a
 * helper notes the count, acts, and spins the event loop until the count has grown. Hosts stay
 * alive until TearDown, which destroys the widgets and then lets the workers finish.
 */
#pragma once
// Two signed-in players against one private development backend, and helpers that build the
// Squad section for either of them and wait for its deliveries.

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../support/devserver_suite.h"
#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "core/services/auth_session.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "ui/components/focused_widgets.h"
#include "ui/squad/squad_feed.h"
#include "ui/squad/squad_widgets.h"

namespace corvale::test {

struct Player {
    std::unique_ptr<AuthSession> session;
    ApiContext api;
    std::string name;
    long long user_id = 0;
    SquadFeedState state;
    SquadComposeState compose;
    SquadClient client() const { return SquadClient(api); }
};

class SquadServerTest : public testing::DevServerSuite {
  protected:
    void SetUp() override {
        DevServerSuite::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // sign-up would go on with a server that may not be there.
        if (HasFatalFailure())
            return;
        alice = sign_up("alice@example.com");
        bob = sign_up("bob@example.com");
        // Drops the sign-up requests, so a test reading the log sees only what came after SetUp.
        ASSERT_TRUE(server_->clear_request_log());
    }
    void TearDown() override {
        hosts_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }

    Player sign_up(const std::string& email) {
        Player p;
        const std::string token = server_->create_account(email, "correct horse battery");
        EXPECT_FALSE(token.empty());
        p.session = std::make_unique<AuthSession>(dir_.path() / (email + ".json"));
        ::testing::internal::CaptureStdout();
        p.session->store_token(token);
        ::testing::internal::GetCapturedStdout();
        // The context is given a raw pointer to the session. It survives returning and assigning
        // the Player because moving the unique_ptr leaves the AuthSession at the same heap
        // address.
        p.api = ApiContext{server_->base_url(), p.session.get()};
        const nlohmann::json me = server_->get("/entitlements/me", token).json();
        p.name = me.value("display_name", "");
        p.user_id = me.value("user_id", 0LL);
        return p;
    }

    // A squad `owner` created (and `other`, when given, joined); its document.
    json make_squad(Player& owner, const std::string& name, Player* other = nullptr) {
        const SquadResult created = owner.client().create_squad(name);
        EXPECT_TRUE(created.ok()) << created.error.value_or("");
        if (other != nullptr) {
            const SquadResult joined =
                other->client().join_squad(created.data->value("invite_code", ""));
            EXPECT_TRUE(joined.ok()) << joined.error.value_or("");
        }
        // Obtained before `other` joined, so this copy does not show the join.
        return *created.data;
    }
    static long long id_of(const json& squad) { return squad.value("id", 0LL); }

    SquadFeedContext context_for(Player& p) {
        SquadFeedContext ctx;
        // The feed reaches the player through these pointers and a by-reference capture, so the
        // Player must outlive the feed and stay in place. detected_game is read at each call, so a
        // test can change it after the feed is built.
        ctx.state = &p.state;
        ctx.compose = &p.compose;
        ctx.api = p.api;
        ctx.display_name = [&p] { return p.name; };
        ctx.detected_game = [this] { return detected_game; };
        ctx.codex_dir = dir_.path() / "data" / "codex";
        return ctx;
    }

    // Builds the section, shows it and waits for its first delivery.
    SquadFeed* open_feed(SquadFeedContext ctx) {
        auto host = std::make_unique<QWidget>();
        host->resize(520, 900);
        new QVBoxLayout(host.get());
        auto* feed = new SquadFeed(host.get(), std::move(ctx), true);
        host->layout()->addWidget(feed);
        feed->on_delivered = [this, feed] { ++delivered_[feed]; };
        host->show();
        // Read ahead of render(), so a delivery made inside that call still counts.
        const int before = delivered_[feed];
        feed->render();
        wait_delivery(feed, before);
        hosts_.push_back(std::move(host));
        return feed;
    }
    SquadFeed* open_feed(Player& p) { return open_feed(context_for(p)); }

    int deliveries(SquadFeed* feed) { return delivered_[feed]; }
    // Returns once the count passes `before`: with 1 noted earlier, the second delivery ends the
    // wait. On timeout the assertion leaves only this helper, and its caller still runs on.
    void wait_delivery(SquadFeed* feed, int before) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return delivered_[feed] > before; }, 20000))
            << "no delivery; status: " << feed->status_text()->text().toStdString();
    }
    // Clicks the button and waits for the refresh the action ends with.
    void click_and_wait(SquadFeed* feed, QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        const int before = deliveries(feed);
        button->click();
        wait_delivery(feed, before);
    }
    void refresh(SquadFeed* feed) {
        const int before = deliveries(feed);
        feed->render();
        wait_delivery(feed, before);
    }

    template <typename T = QWidget>
    static QList<T*> all(QWidget* root, const char* name) {
        return root->findChildren<T*>(QString::fromLatin1(name));
    }
    // Gives nullptr both for no match and for two or more, so a pointer means the name is unique
    // under `root`.
    template <typename T = QWidget>
    static T* one(QWidget* root, const char* name) {
        const QList<T*> found = all<T>(root, name);
        return found.size() == 1 ? found.front() : nullptr;
    }
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (QLabel* l : all<QLabel>(root, name))
            out << l->text();
        return out;
    }
    // The note rows of the feed in order.
    static QList<QWidget*> notes(QWidget* root) { return all(root, "squad_note"); }

    testing::TempDir dir_;
    Player alice, bob;
    std::string detected_game;
    std::map<SquadFeed*, int> delivered_;
    std::vector<std::unique_ptr<QWidget>> hosts_;
};

}  // namespace corvale::test
