/*
 * Drives the saved-builds library through real Qt widgets and a JSON file in a temporary
 * directory, replacing each dialog, toast and clipboard call with a lambda that records what it
 * was given. SetUp wires a workspace and the library together, a test then calls a library entry
 * point or clicks a button, and checks follow on the recorded events, the widget texts and the
 * stored JSON. Lists, detail pages and previews arrive asynchronously, so helpers poll with
 * wait_until before a test reads them. The sharing tests reuse the same fixture but swap in an API
 * context signed in to a local development server.
 */
#include "ui/builds/saved_builds_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "core/builds/saved_builds_store.h"
#include "devserver_fixture.h"
#include "pipeline_harness.h"
#include "ui/builds/saved_build_detail.h"
#include "ui/builds/saved_builds_list.h"
#include "ui/builds/share_build_dialog.h"
#include "ui/workspace/expanded_workspace.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

// Searches the whole subtree by object name and keeps the order in which Qt finds the labels, so
// callers can compare against an ordered list. A null root gives an empty vector, which makes a
// lookup of an absent group fail as a mismatch instead of a crash.
std::vector<std::string> label_texts(QWidget* root, const char* name) {
    std::vector<std::string> out;
    if (root != nullptr)
        for (QLabel* l : root->findChildren<QLabel*>(name))
            out.push_back(l->text().toStdString());
    return out;
}

// Covers the shapes a slot can take: an object with a stat, a bare string and an object without a
// stat, plus a mainhand that sits outside "slots". The sheet shows these as "Helm · +2",
// "Greaves", "Boots" and "Oathkeeper", so changing one entry here changes the expectations of
// several tests.
json knight_loadout() {
    return {{"template_id", "knight"},
            {"slots",
             {{"head", {{"item", "Helm"}, {"stat", "+2"}}},
              {"legs", "Greaves"},
              {"boots", {{"item", "Boots"}}}}},
            {"mainhand", {{"template_id", "sword"}, {"item", "Oathkeeper"}}}};
}

class SavedBuildsTest : public ::testing::Test {
  protected:
    // Builds the workspace before the library, although each reaches the other through lambdas.
    // The lambdas capture the fixture and read its members when called, so tests can change game,
    // last or confirm after setup and the library sees the new value.
    void SetUp() override {
        ExpandedWorkspaceContext w;
        w.settings = [this]() -> json& { return settings; };
        w.save_settings = [] {};
        w.accent = [] { return std::string("#8B6BFF"); };
        w.detected_game = [this] { return game; };
        w.display_name = [] { return std::string("Tester"); };
        w.screen_area = [] { return QRect(0, 0, 1920, 1080); };
        // Reads the library pointer when the page is built, not when the lambda is stored. The
        // pointer is still null at this moment, so the workspace must not build this page before
        // SetUp has created the library.
        w.page_builders["builds"] = [this](QWidget* content) -> std::function<void()> {
            library->_build_saved_builds_tab(content, false);
            return {};
        };
        workspace = std::make_unique<ExpandedWorkspace>(std::move(w));

        SavedBuildsContext c;
        c.builds_file = file();
        // The spelled-out return type keeps this a reference to the fixture's member; a plain
        // lambda would return a copy of the optional.
        c.last_qa = [this]() -> const std::optional<json>& { return last; };
        c.detected_game = [this] { return game; };
        // Reports no workspace until show_workspace has run, so code that opens a detail page has
        // to show the workspace first and then ask for it again.
        c.workspace = [this]() -> ExpandedWorkspace* { return shown ? workspace.get() : nullptr; };
        c.show_workspace = [this] {
            shown = true;
            workspace->show_workspace();
        };
        c.root = [this] { return &root; };
        c.open_compact_chat = [this] { events.push_back("compact chat"); };
        c.show_toast = [this](const std::string& t) { toasts.push_back(t); };
        c.set_save_button = [this](const std::string& t, bool on) {
            events.push_back("button " + t + (on ? " on" : " off"));
        };
        c.set_clipboard = [this](const std::string& t) { clipboard = t; };
        c.api = [this] { return api(); };
        c.squad_state = &squad;
        // Knows one template and throws for any other id, which lets a test reach the
        // failed-preview path by using "ghost".
        c.image_path = [this](const std::string& id) -> std::filesystem::path {
            if (id != "knight")
                throw std::runtime_error("no such template");
            return dir.path() / "knight.png";
        };
        // Logs title, prompt and suggested text joined by bars, then returns the prepared answer.
        // An empty optional stands for Cancel, while a blank string stands for confirming without
        // a name.
        c.ask_text = [this](const QString& title, const QString& prompt, const QString& initial,
                            QWidget*) -> std::optional<QString> {
            events.push_back(title.toStdString() + "|" + prompt.toStdString() + "|" +
                             initial.toStdString());
            return answer_text;
        };
        c.ask_confirmation = [this](const QString& title, const QString& message, QWidget*) {
            events.push_back(title.toStdString() + "|" + message.toStdString());
            return confirm;
        };
        library = std::make_unique<SavedBuildsLibrary>(std::move(c));
        // At 640 pixels high the image exceeds the 330-pixel preview limit checked later, so that
        // check can pass only if the page scales the picture down.
        QImage image(440, 640, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        image.save(QString::fromStdString((dir.path() / "knight.png").string()));
    }
    // The library goes first because its callbacks still hand out the workspace. Background
    // workers and pending saves must then finish while the temporary directory exists; dir is the
    // first member declared and therefore the last one destroyed.
    void TearDown() override {
        library.reset();
        workspace.reset();
        EXPECT_TRUE(wait_until([] { return workers_settled(); }, 20000));
        EXPECT_TRUE(testing::saves_written());
    }
    // Called through the fixture each time the library wants a context, so a derived fixture can
    // override it even though the lambda is made in the base SetUp.
    virtual ApiContext api() { return default_api_context(); }

    std::filesystem::path file() const { return dir.path() / "saved_builds.json"; }
    // Gives a null JSON value when nothing can be read; its size() is 0, so a size check fails
    // cleanly in that case.
    json stored() { return testing::written_json(file()).value_or(json()); }
    // Waits for the first load to finish, since the list object is returned before its rows can be
    // relied on.
    SavedBuildsList* list_in(QWidget* host, bool heading = true) {
        SavedBuildsList* list = library->_build_saved_builds_tab(host, heading);
        EXPECT_TRUE(wait_until([&] { return list->loaded() >= 1; }));
        return list;
    }
    // The caller must read loaded() before the action that triggers the rebuild. Taken afterwards,
    // the count might already include that rebuild, and the wait would run out.
    bool reloaded(SavedBuildsList* list, std::uint64_t before) {
        return wait_until([&] { return list->loaded() > before; });
    }
    // Compares the entry and the editing flag as well as the pointer, because a page from an
    // earlier call may still be in place and a plain null check would accept it.
    SavedBuildDetail* open_detail(const json& entry, bool editing = false) {
        library->_open_saved_build(entry, editing);
        EXPECT_TRUE(wait_until([&] {
            return library->detail() != nullptr && library->detail()->entry() == entry &&
                   library->detail()->editing() == editing;
        }));
        return library->detail();
    }

    testing::TempDir dir;
    json settings = json::object();
    std::string game;
    QWidget root;
    bool shown = false;
    std::unique_ptr<ExpandedWorkspace> workspace;
    std::unique_ptr<SavedBuildsLibrary> library;
    std::optional<json> last;
    std::optional<QString> answer_text;
    bool confirm = true;
    SquadFeedState squad;
    std::vector<std::string> events;
    std::vector<std::string> toasts;
    std::string clipboard;
};

TEST_F(SavedBuildsTest, SavingNeedsABuildAnswerAndAName) {
    // A general answer is refused before the name prompt appears, which is why events must stay
    // empty.
    last = json{{"question", "lore?"}, {"answer", "x"}, {"mode", "general"}};
    library->_save_last_build();
    EXPECT_THAT(toasts,
                ::testing::ElementsAre("Finish a Build / Loadout answer before saving it."));
    EXPECT_TRUE(events.empty());

    const std::string question =
        "best   build for a\nstrength knight who fights dragons all day long";
    last = json{{"question", question},          {"answer", "Use the helm."},
                {"mode", "build_loadout"},       {"game_name", "Elden Ring"},
                {"sources", json::array()},      {"loadout_diagram", knight_loadout()},
                {"talent_tree_diagram", nullptr}};
    // The suggested name is the question with each run of whitespace, the newline included,
    // reduced to one space and then cut at 56 characters. The cut falls right after "all ", so the
    // expected text ends in a space and "day long" is gone.
    answer_text.reset();  // Cancel
    library->_save_last_build();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0],
              "Save build|Name this build or loadout:|best build for a strength knight "
              "who fights dragons all ");
    // A name made of spaces counts as no name. The file check after it covers both attempts:
    // neither Cancel nor a blank name may create the file.
    answer_text = QString("  ");
    library->_save_last_build();
    EXPECT_FALSE(std::filesystem::exists(file()));

    answer_text = QString("Knight kit");
    library->_save_last_build();
    // The stored question keeps its original spacing and newline; the cleaned-up form is used just
    // for the suggested name.
    const json builds = stored();
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0]["title"], "Knight kit");
    EXPECT_EQ(builds[0]["question"], question);
    EXPECT_EQ(builds[0]["game_name"], "Elden Ring");
    EXPECT_EQ(builds[0]["loadout_diagram"], knight_loadout());
    EXPECT_TRUE(builds[0]["talent_tree_diagram"].is_null());
    EXPECT_EQ(events.back(), "button Saved off");
    EXPECT_EQ(toasts.back(), "Build saved.");
}

TEST_F(SavedBuildsTest, GroupsOpenFirstOnlyAndKeepTheirFoldAcrossRebuilds) {
    // Group names are trimmed, so "  Hades " becomes "Hades", and an empty game name falls under
    // "General". The detected game "HADES" matches without regard to case and puts its group
    // first, even though that build was added before the others.
    add_build("b1", "q1", "a1", "  Hades ", std::nullopt, std::nullopt, std::nullopt, file());
    add_build("b2", "q2", "a2", "", std::nullopt, std::nullopt, std::nullopt, file());
    add_build("b3", "q3", "a3", "elden ring", std::nullopt, std::nullopt, std::nullopt, file());
    game = "HADES";
    QWidget host;
    SavedBuildsList* list = list_in(&host);
    EXPECT_THAT(list->group_order(), ::testing::ElementsAre("Hades", "elden ring", "General"));
    // A down-pointing triangle marks an open group and a right-pointing one a folded group. The
    // host is never shown here, so isVisible() would be false throughout; isVisibleTo(&host) tells
    // whether the rows would appear if the host were shown.
    EXPECT_EQ(list->group_toggle("Hades")->text(), QString::fromUtf8("\u25BE   Hades"));
    EXPECT_EQ(list->group_toggle("General")->text(), QString::fromUtf8("\u25B8   General"));
    EXPECT_FALSE(list->group_rows("elden ring")->isVisibleTo(&host));
    EXPECT_THAT(label_texts(list, "saved_builds_group_count"),
                ::testing::ElementsAre("1 build", "1 build", "1 build"));
    // Fold the first, open the last; a rebuild shows them so.
    QTest::mouseClick(list->group_toggle("Hades"), Qt::LeftButton);
    QTest::mouseClick(list->group_toggle("General"), Qt::LeftButton);
    EXPECT_THAT(label_texts(list->group_rows("General"), "saved_build_title"),
                ::testing::ElementsAre("b2"));
    // Both toggles now differ from their defaults, so the states after refresh can come only from
    // remembered folds and not from the rule that opens the first group.
    const auto before = list->loaded();
    list->refresh();
    ASSERT_TRUE(reloaded(list, before));
    EXPECT_FALSE(list->group_rows("Hades")->isVisibleTo(&host));
    EXPECT_TRUE(list->group_rows("General")->isVisibleTo(&host));
    EXPECT_FALSE(list->group_rows("elden ring")->isVisibleTo(&host));
    EXPECT_EQ(
        library->_saved_build_group_states(),
        (std::map<std::string, bool>{{"Hades", false}, {"elden ring", false}, {"General", true}}));
    // "Open Chat" of the compact tab goes to the compact panel's chat.
    QTest::mouseClick(list->open_chat_button(), Qt::LeftButton);
    EXPECT_THAT(events, ::testing::ElementsAre("compact chat"));
}

TEST_F(SavedBuildsTest, AnEmptyLibraryAndAnUnreadableFileShowTheEmptyCard) {
    // The content is valid JSON but an object where a list is expected, and it must lead to the
    // empty card. Without the heading there is no Open Chat button either, so its accessor returns
    // null.
    testing::write_file(file(), "{\"not\": \"a list\"}");
    QWidget host;
    SavedBuildsList* list = list_in(&host, false);
    EXPECT_NE(list->findChild<QWidget*>("saved_builds_empty"), nullptr);
    EXPECT_EQ(list->open_chat_button(), nullptr);
}

// The compact tab in the smallest panel: the guidance card with its Open Chat button and the
// empty library's card fit the page's width (their lines wrap) instead of running past its
// right edge.
TEST_F(SavedBuildsTest, TheGuideCardFitsTheSmallestPanel) {
    QWidget host;
    SavedBuildsList* list = list_in(&host);
    const QWidget* guide = list->findChild<QWidget*>("saved_builds_guide");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(list->open_chat_button(), nullptr);
    // The page's width in a 420-pixel panel, less its scroll frame's margins and bar.
    constexpr int room = 340;
    // Checks the minimum width before the host is sized, because a layout that demands more than
    // 340 pixels would overflow whatever width it was given.
    EXPECT_LE(list->minimumSizeHint().width(), room);
    // Positions are final only after the host has been shown and its events processed. The checks
    // below map the right edges of the card and the button into their containers' coordinates, so
    // they need that real geometry.
    host.resize(room, 700);
    host.show();
    QApplication::processEvents();
    const QWidget* button = list->open_chat_button();
    EXPECT_LE(guide->mapTo(&host, QPoint(guide->width(), 0)).x(), room);
    EXPECT_LE(button->mapTo(guide, QPoint(button->width(), 0)).x(), guide->width());
}

TEST_F(SavedBuildsTest, TheDetailPageShowsTheEquipmentSheet) {
    const std::string id = add_build("Knight", "q", "answer text", "Elden Ring", std::nullopt,
                                     knight_loadout(), std::nullopt, file());
    const json entry = list_builds("", file())[0];
    SavedBuildDetail* page = open_detail(entry);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown);  // the workspace was shown first
    EXPECT_EQ(workspace->open_aux(), AuxView::saved_build);
    // A usable loadout diagram earns the "INTERACTIVE" tag; entries without one are tagged "SAVED"
    // in the malformed-diagram test.
    EXPECT_THAT(label_texts(page, "saved_build_tag"),
                ::testing::ElementsAre("BUILD / LOADOUT", "INTERACTIVE"));
    EXPECT_THAT(label_texts(page, "saved_build_item_text"),
                ::testing::ElementsAre("Helm \u00B7 +2", "Greaves", "Boots", "Oathkeeper"));
    // The picture is loaded after the page opens, so the pixmap is null at first and its height
    // means nothing until this wait succeeds.
    ASSERT_TRUE(wait_until([&] { return !page->preview_label()->pixmap().isNull(); }));
    EXPECT_LE(page->preview_label()->pixmap().height(), 330);
    // Copying places the answer text on the clipboard and leaves the equipment list out.
    QTest::mouseClick(page->button("Copy build"), Qt::LeftButton);
    EXPECT_EQ(clipboard, "answer text");
    EXPECT_EQ(toasts.back(), "Build copied to clipboard.");
    // Done returns to the page shown before.
    QTest::mouseClick(page->button("Done"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !workspace->open_aux(); }));
    EXPECT_EQ(workspace->current_page(), "ask");
}

TEST_F(SavedBuildsTest, MalformedOrMissingDiagramsFallBackToTheAnswer) {
    // The first entry has diagrams of the right outer type with bad contents, a numeric
    // template_id and a string for nodes. The second has diagrams of the wrong type altogether and
    // no answer, so the page must show its placeholder sentence.
    struct Case {
        json entry;
        std::string shown;
    } cases[] = {
        {{{"id", "1"},
          {"answer", "Plain answer"},
          {"loadout_diagram", {{"template_id", 3}}},
          {"talent_tree_diagram", {{"tree", {{"nodes", "lots"}}}}}},
         "Plain answer"},
        {{{"id", "2"}, {"loadout_diagram", "knight"}, {"talent_tree_diagram", 5}},
         "No answer saved."},
    };
    for (const Case& c : cases) {
        SavedBuildDetail* page = open_detail(c.entry);
        ASSERT_NE(page, nullptr);
        auto* box = qobject_cast<QPlainTextEdit*>(page->answer_box());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->toPlainText().toStdString(), c.shown);
        EXPECT_THAT(label_texts(page, "saved_build_tag"),
                    ::testing::ElementsAre("BUILD / LOADOUT", "SAVED"));
    }
    // A loadout whose image cannot be had, with no named items, and a tree.
    SavedBuildDetail* page =
        open_detail({{"id", "3"}, {"loadout_diagram", {{"template_id", "ghost"}, {"slots", 4}}}});
    EXPECT_THAT(label_texts(page, "saved_build_no_items"),
                ::testing::ElementsAre("No named items were saved for this loadout."));
    ASSERT_TRUE(
        wait_until([&] { return page->preview_label()->text() == "Build visual unavailable."; }));
    // One named node is enough for the talent tree to be built, and the copy button then reads
    // "Copy notes" in place of "Copy build".
    const json tree = {{"source", "blizzard_api_personalized"},
                       {"allocation_label", "31 points"},
                       {"tree", {{"nodes", json::array({{{"id", 1}, {"name", "Strike"}}})}}}};
    page = open_detail({{"id", "4"}, {"talent_tree_diagram", tree}});
    EXPECT_NE(page->talent_tree(), nullptr);
    EXPECT_NE(page->button("Copy notes"), nullptr);
}

TEST_F(SavedBuildsTest, EditingStoresTheTitleDescriptionAndItemsAndAnEmptyItemIsSkipped) {
    const std::string id = add_build("Knight", "old question", "answer", "Elden Ring", std::nullopt,
                                     knight_loadout(), std::nullopt, file());
    SavedBuildDetail* page = open_detail(list_builds("", file())[0], true);
    ASSERT_NE(page->title_entry(), nullptr);
    EXPECT_EQ(page->title_entry()->text(), "Knight");
    EXPECT_EQ(page->description_entry()->text(), "old question");
    // A blank title is rejected with a toast and the page stays in editing mode, so the same entry
    // widgets can be filled in again below.
    page->title_entry()->setText("  ");
    QTest::mouseClick(page->button("Save changes"), Qt::LeftButton);
    EXPECT_EQ(toasts.back(), "A build title is required.");
    page->title_entry()->setText(" Knight v2 ");
    page->description_entry()->setText("  new words ");
    // The three edits probe different rules: blanking an object slot, replacing a bare string
    // slot, and typing into mainhand if the page offers a field for it. Slots left alone, such as
    // boots, must keep their item.
    for (auto& [slot, edit] : page->item_entries()) {
        if (slot == "head")
            edit->setText("  ");
        if (slot == "legs")
            edit->setText(" Iron Greaves ");
        if (slot == "mainhand")
            edit->setText("Not saved");
    }
    QTest::mouseClick(page->button("Save changes"), Qt::LeftButton);
    // A successful save opens the build again in viewing mode. The detail page is fetched from the
    // library from here on, because the earlier page pointer belongs to the editing view.
    ASSERT_TRUE(wait_until([&] { return library->detail() && !library->detail()->editing(); }));
    EXPECT_EQ(toasts.back(), "Build updated.");
    // Text is trimmed and each slot keeps its shape: head stays an object with its stat "+2" and
    // an empty item, while legs stays a plain string. The mainhand lies outside "slots" and
    // remains "Oathkeeper".
    const json b = stored()[0];
    EXPECT_EQ(b["title"], "Knight v2");
    EXPECT_EQ(b["question"], "new words");
    EXPECT_EQ(b["loadout_diagram"]["slots"]["head"]["item"], "");
    EXPECT_EQ(b["loadout_diagram"]["slots"]["head"]["stat"], "+2");
    EXPECT_EQ(b["loadout_diagram"]["slots"]["legs"], "Iron Greaves");
    EXPECT_EQ(b["loadout_diagram"]["mainhand"]["item"], "Oathkeeper");
    EXPECT_TRUE(b.contains("edited_at"));
    // The reopened view skips the emptied slot.
    EXPECT_THAT(label_texts(library->detail(), "saved_build_item_text"),
                ::testing::ElementsAre("Iron Greaves", "Boots", "Oathkeeper"));
}

TEST_F(SavedBuildsTest, ABuildFromASquadFeedHasNoIdToUpdateOrDelete) {
    add_build("Mine", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, file());
    // Compares the raw text of the file, so even a rewrite that changed nothing but formatting
    // would be noticed.
    const std::string before = testing::written_file(file());
    const json attachment = {{"kind", "build"},
                             {"title", "Shared"},
                             {"game_name", "Hades"},
                             {"question", "q"},
                             {"answer", "shared answer"}};
    SavedBuildDetail* page = open_detail(attachment, true);
    QTest::mouseClick(page->button("Save changes"), Qt::LeftButton);
    EXPECT_EQ(toasts.back(), "This build could not be updated.");
    // A failed update leaves the page in editing mode, so what the user typed is not lost.
    EXPECT_TRUE(library->detail()->editing());
    // Confirmation defaults to true in the fixture, so the silence after this delete comes from
    // the absent id and not from a declined prompt.
    const size_t toast_count = toasts.size();
    library->_delete_saved_build(attachment);
    EXPECT_EQ(toasts.size(), toast_count);
    EXPECT_EQ(testing::written_file(file()), before);
}

TEST_F(SavedBuildsTest, DeletingAsksFirstAndRebuildsTheList) {
    add_build("Old", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, file());
    add_build("Keep", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, file());
    QWidget host;
    SavedBuildsList* list = list_in(&host);
    // The store lists the newest build first: "Keep" is at index 0 and "Old", added before it, at
    // index 1.
    const json entry = list_builds("", file())[1];
    confirm = false;
    library->_delete_saved_build(entry);
    EXPECT_EQ(events.back(),
              "Delete saved build|Delete \u201COld\u201D?\n\nThis cannot be undone.");
    EXPECT_EQ(stored().size(), 2u);
    confirm = true;
    // Taken after the declined delete and just before the confirmed one, so the wait below is met
    // by the rebuild that the deletion causes.
    const auto before = list->loaded();
    library->_delete_saved_build(entry);
    EXPECT_EQ(toasts.back(), "Saved build deleted.");
    ASSERT_TRUE(reloaded(list, before));
    EXPECT_THAT(label_texts(list, "saved_build_title"), ::testing::ElementsAre("Keep"));
    // Already gone: nothing changes and nothing is shown.
    library->_delete_saved_build(entry);
    EXPECT_EQ(toasts.size(), 1u);
}

// Sharing talks to the squad service of a private development backend.
class ShareBuildTest : public SavedBuildsTest {
  protected:
    // The server must run before its address can be given to the scripted context, and the sign-in
    // comes before the base SetUp so that the library's first API call is already authenticated.
    // If an assertion returns early, TearDown still runs, and resetting the null library and
    // workspace pointers does nothing.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        scripted = std::make_unique<testing::ScriptedContext>(server.base_url(), dir.path());
        token = server.create_account("sharer@example.com", "password123");
        ASSERT_FALSE(token.empty());
        scripted->sign_in(token);
        SavedBuildsTest::SetUp();
    }
    ApiContext api() override { return scripted->api(); }
    // Returns once the squad list has arrived, because share buttons and the "no squad" message
    // depend on it.
    ShareBuildDialog* share(const json& entry) {
        library->_share_saved_build(entry);
        ShareBuildDialog* d = library->share_dialog();
        EXPECT_TRUE(wait_until([&] { return d->squads_loaded(); }));
        return d;
    }

    // Declared before the scripted context, so the server outlives the context that points at it.
    testing::DevServer server;
    std::unique_ptr<testing::ScriptedContext> scripted;
    std::string token;
};

TEST_F(ShareBuildTest, WithoutASquadTheDialogSaysSo) {
    ShareBuildDialog* d = share({{"title", "x"}});
    EXPECT_EQ(d->windowTitle(), "Share build to Squad");
    EXPECT_EQ(d->message()->text().toStdString(),
              "You're not in a squad yet \u2014 create or join one first.");
}

TEST_F(ShareBuildTest, SharingPostsTheNoteAndSelectsThatSquadAndGame) {
    // This local hides the fixture's squad member, which is why the feed state is written as
    // this->squad further down.
    const auto squad = server.post("/squad/create", {{"name", "Raiders"}}, token).json();
    ASSERT_TRUE(squad.contains("id")) << squad.dump();
    const json entry = {
        {"id", "e1"},      {"title", "Knight"}, {"game_name", " Elden Ring "},
        {"question", "q"}, {"answer", "a"},     {"loadout_diagram", knight_loadout()},
        {"timestamp", 1.0}};
    ShareBuildDialog* d = share(entry);
    FocusedButton* button = d->share_button("Raiders");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(server.clear_request_log());
    QTest::mouseClick(button, Qt::LeftButton);
    // Read straight after the click, without waiting for the reply: the ellipsis and the disabled
    // state show that the request is pending and block a second click.
    EXPECT_EQ(button->text(), QString::fromUtf8("\u2026"));
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(wait_until([&] { return d->shared(); }));
    EXPECT_EQ(d->message()->text(), "Build shared!");
    const auto log = server.request_log("/squad/notes");
    ASSERT_EQ(log.size(), 1u);
    // The padded " Elden Ring " is trimmed both in the posted note and in the feed's selected
    // game, so the note and the feed agree on the name.
    const auto& body = log[0]["body"];
    EXPECT_EQ(body["text"], "Shared build: Knight");
    EXPECT_EQ(body["game_name"], "Elden Ring");
    EXPECT_EQ(body["attachment"]["kind"], "build");
    EXPECT_EQ(body["attachment"]["loadout_diagram"]["template_id"], "knight");
    // The server returns the id as a number while the feed state holds it as text, hence the
    // conversion.
    EXPECT_EQ(this->squad.selected_squad_id, std::to_string(squad.value("id", 0)));
    EXPECT_EQ(this->squad.notes_game, "Elden Ring");
    // The dialog deletes itself after closing, which would leave the raw pointer dangling; the
    // QPointer turns null instead and can be polled.
    QPointer<ShareBuildDialog> guard(d);
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }, 5000));  // closes 1200 ms later
}

TEST_F(ShareBuildTest, AFailedShareRestoresTheButtonAndToastsTheError) {
    const auto squad = server.post("/squad/create", {{"name", "Raiders"}}, token).json();
    ShareBuildDialog* d = share({{"title", "Knight"}});
    // Queues a refusal for the next note post, so the client sees a 403 although the account
    // really belongs to the squad it created.
    ASSERT_TRUE(server.queue({{"method", "POST"},
                              {"path", "/squad/notes"},
                              {"status", 403},
                              {"body", {{"detail", "You are not a member of this squad."}}}}));
    FocusedButton* button = d->share_button("Raiders");
    QTest::mouseClick(button, Qt::LeftButton);
    // The button is enabled again only when the failure has been handled, so the toast and the
    // label can be read right after this wait. The toast repeats the server's detail text, and the
    // feed selection must stay unset.
    ASSERT_TRUE(wait_until([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->text(), "Share");
    EXPECT_EQ(toasts.back(), "You are not a member of this squad.");
    EXPECT_FALSE(this->squad.selected_squad_id.has_value());
}

}  // namespace
}  // namespace corvale
