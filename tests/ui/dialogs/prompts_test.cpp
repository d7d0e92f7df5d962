// The modal prompts, answered from a timer while their nested loop runs.

#include "ui/dialogs/prompts.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "ui/components/focused_widgets.h"

namespace corvale {
namespace {

// Runs `act` on the modal dialog as soon as it is up.
void when_modal(std::function<void(QDialog*)> act) {
    // The function sits in a shared_ptr so that it can schedule itself again after when_modal has
    // returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The modal loop may not have started yet, or the dialog may exist without being shown, so
        // the poll tries again in 10 ms.
        if (dialog == nullptr || !dialog->isVisible()) {
            QTimer::singleShot(10, *poll);
            return;
        }
        // This runs inside the dialog's nested loop. The action has to end the dialog, or the call
        // that opened it does not return.
        act(dialog);
    };
    // The poll is only queued here. Callers arm it before the blocking prompt call, whose own loop
    // then runs the timer.
    QTimer::singleShot(0, *poll);
}

// The title picks the style: "delete" at its start, in either case, gives the red button, while
// "Undelete" merely contains the word and gets the accent fill passed in.
TEST(Confirmation, DeleteTitlesGetARedDeleteButtonOthersContinue) {
    const struct {
        const char* title;
        const char* button;
        const char* fill;
    } table[] = {{"Delete squad", "Delete", "#B94C5A"},
                 {"DELETE build", "Delete", "#B94C5A"},
                 {"Remove member", "Continue", "#22C55E"},
                 {"Undelete", "Continue", "#22C55E"}};
    for (const auto& row : table) {
        ConfirmationDialog dialog(row.title, "Sure?", nullptr, {"#22C55E", 13});
        EXPECT_EQ(dialog.confirm_button()->text(), row.button) << row.title;
        EXPECT_EQ(dialog.confirm_button()->fill(), QColor(row.fill)) << row.title;
        EXPECT_EQ(dialog.windowTitle(), row.title);
    }
    // An ordinary button's hover is derived from its accent; a delete button's hover is a fixed
    // red.
    ConfirmationDialog remove("Remove member", "", nullptr, {"#22C55E", 13});
    EXPECT_EQ(remove.confirm_button()->hover_fill(),
              QColor(QString::fromStdString(_darken_hex("#22C55E"))));
    ConfirmationDialog del("Delete squad", "", nullptr, {});
    EXPECT_EQ(del.confirm_button()->hover_fill(), QColor("#8F3543"));
}

// The constructor sets the size, so neither dialog has to be shown. The second value in the braces
// is the text size.
TEST(Confirmation, SizedByTheTextSizeSetting) {
    ConfirmationDialog small("Remove member", "x", nullptr, {"#8B6BFF", 10});
    EXPECT_EQ(small.size(), QSize(396, 207));
    TextPromptDialog large("Rename", "Name", "", nullptr, {"#8B6BFF", 18});
    EXPECT_EQ(large.size(), QSize(528, 264));
}

TEST(Confirmation, AnswersFromTheButtonsAndEscape) {
    when_modal([](QDialog* d) {
        // The confirm button has the focus 20 ms after opening.
        QTest::qWait(60);
        auto* confirm = static_cast<ConfirmationDialog*>(d)->confirm_button();
        EXPECT_TRUE(confirm->hasFocus());
        QTest::mouseClick(confirm, Qt::LeftButton);
    });
    EXPECT_TRUE(_ask_confirmation("Delete squad", "This removes it for everyone.", nullptr));

    // A click does not depend on the focus, so this action needs no wait.
    when_modal([](QDialog* d) {
        QTest::mouseClick(static_cast<ConfirmationDialog*>(d)->cancel_button(), Qt::LeftButton);
    });
    EXPECT_FALSE(_ask_confirmation("Remove member", "Remove Ana?", nullptr));

    when_modal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_FALSE(_ask_confirmation("Remove member", "Remove Ana?", nullptr));

    // Closing the window counts as a refusal, like Escape.
    when_modal([](QDialog* d) { d->close(); });
    EXPECT_FALSE(_ask_confirmation("Remove member", "Remove Ana?", nullptr));
}

TEST(TextPrompt, SaveAndEnterGiveTheTextAsTyped) {
    when_modal([](QDialog* d) {
        auto* prompt = static_cast<TextPromptDialog*>(d);
        QTest::qWait(60);
        EXPECT_TRUE(prompt->entry()->hasFocus());
        EXPECT_EQ(prompt->entry()->text(), "Old name");
        prompt->entry()->clear();
        // The spaces around the name must come back too: the prompt does not trim.
        QTest::keyClicks(prompt->entry(), "  Raid night ");
        QTest::mouseClick(prompt->save_button(), Qt::LeftButton);
    });
    EXPECT_EQ(_ask_text("Rename build", "New name", "Old name", nullptr), QString("  Raid night "));

    // Enter in an emptied field is still an answer: an empty string, distinct from the nullopt of
    // a cancelled prompt.
    when_modal([](QDialog* d) {
        auto* prompt = static_cast<TextPromptDialog*>(d);
        prompt->entry()->clear();
        QTest::keyClick(prompt->entry(), Qt::Key_Return);
    });
    const auto empty = _ask_text("Rename build", "New name", "Old name", nullptr);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
}

TEST(TextPrompt, EscapeAfterTypingIsAbsent) {
    when_modal([](QDialog* d) {
        auto* prompt = static_cast<TextPromptDialog*>(d);
        QTest::keyClicks(prompt->entry(), "typed but not saved");
        QTest::keyClick(prompt->entry(), Qt::Key_Escape);
    });
    EXPECT_EQ(_ask_text("New category", "Name", "", nullptr), std::nullopt);

    // On Cancel the initial text must not come back as if it had been confirmed.
    when_modal([](QDialog* d) {
        QTest::mouseClick(static_cast<TextPromptDialog*>(d)->cancel_button(), Qt::LeftButton);
    });
    EXPECT_EQ(_ask_text("New category", "Name", "kept?", nullptr), std::nullopt);
}

}  // namespace
}  // namespace corvale
