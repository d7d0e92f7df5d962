/*
 * Offers the user's squads and sends the whole wiki to the one picked. The constructor shows a
 * loading line and fetches the list; the answer goes to show_squads, which builds one row per
 * usable squad, or to an error line. A row's button calls share, which ends in a confirmation that
 * closes the dialog or in an error inside that row. Network calls sit in the first lambda given to
 * run_then and work on copies, while widgets are touched in the second, which receives the dialog
 * itself.
 */
#include "ui/codex/codex_share_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/codex/codex_share_client.h"
#include "core/squad/squad_client.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_workspace_parts.h"
#include "ui/components/ui_scale.h"

namespace corvale::codex {

CodexShareDialog::CodexShareDialog(QWidget* owner, json wiki, ApiContext api, std::string accent,
                                   const json& font_size)
    : QDialog(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      wiki_(std::move(wiki)),
      api_(std::move(api)),
      accent_(std::move(accent)) {
    setObjectName("codex-share-dialog");
    // Closing the dialog frees it, so whoever opens it keeps no pointer to it and needs no delete.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Share to Squad");
    const auto [w, h] = _scaled_dialog_dimensions(320, 260, font_size);
    resize(w, h);
    setStyleSheet(QString("QDialog#codex-share-dialog { background:%1; }")
                      .arg(QString::fromUtf8(BG_DARK.data(), BG_DARK.size())));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(scaled(16), scaled(16), scaled(16), scaled(16));
    layout_->setSpacing(scaled(8));
    loading_ = codex_label(this, QString::fromUtf8("Loading your squads…"), 10, false, TEXT_DIM);
    loading_->setObjectName("codex-share-loading");
    layout_->addWidget(loading_);
    layout_->addStretch(1);
    run_then(
        this, "codex-squads", [api = api_] { return SquadClient(api).my_squads(); },
        [](CodexShareDialog& self, const SquadResult& result) {
            // Deleting the label also takes it out of the layout, which leaves just the stretch.
            // Whatever goes in at index 0 next therefore stands at the top.
            delete self.loading_.data();
            if (!result.ok()) {
                QLabel* error =
                    codex_label(&self, qs(*result.error), 10, false, TEXT_DIM, false, 260);
                error->setObjectName("codex-share-message");
                self.layout_->insertWidget(0, error);
                return;
            }
            // A successful answer without data counts as an empty list and ends in the "not in a
            // squad" message.
            self.show_squads(result.data ? *result.data : json::array());
        });
}

// `at` is both the number of rows added and the next insert position, so rows keep the order of
// the answer and stay above the stretch. With three entries of which one has no integer id, it
// ends at 2; at 0 the message takes the place of the list.
void CodexShareDialog::show_squads(const json& squads) {
    int at = 0;
    if (squads.is_array())
        for (const json& squad : squads) {
            // The id is what share sends, so an entry without an integer one could not be shared
            // with and gets no row.
            if (!squad.is_object() || !squad.contains("id") || !squad["id"].is_number_integer())
                continue;
            auto* row = new QWidget(this);
            row->setObjectName("codex-share-row");
            auto* col = new QVBoxLayout(row);
            col->setContentsMargins(0, 0, 0, 0);
            auto* line = new QHBoxLayout;
            const std::string name = squad.value("name", std::string());
            line->addWidget(codex_label(row, qs(name), 10, false, TEXT_MAIN, false, 180), 1);
            const long long id = squad["id"].get<long long>();
            auto* share = codex_button(row, "Share", {}, accent_, _darken_hex(accent_), TEXT_MAIN,
                                       60, 30, 8, true);
            share->setObjectName("codex-share-button");
            share->setProperty("squad", qs(name));
            share->set_command([this, id, row] { this->share(id, row); });
            line->addWidget(share);
            col->addLayout(line);
            layout_->insertWidget(at++, row);
        }
    if (at == 0) {
        QLabel* none = codex_label(this, "You're not in a squad yet - create or join one first.",
                                   10, false, TEXT_DIM, false, 260);
        none->setObjectName("codex-share-message");
        layout_->insertWidget(0, none);
    }
}

// The pressed button stays disabled while its request runs, so one row cannot send twice at once.
// Other rows stay usable.
void CodexShareDialog::share(long long squad_id, QWidget* row) {
    auto* button = row->findChild<FocusedButton*>("codex-share-button");
    button->setEnabled(false);
    button->setText(QString::fromUtf8("…"));
    // A share from another row can succeed first and delete this row. The guard is null then, and
    // the late failure finds nothing to write into.
    QPointer<QWidget> row_guard(row);
    run_then(
        this, "codex-share",
        [api = api_, squad_id, wiki = wiki_]() mutable { return share_codex(squad_id, wiki, api); },
        [row_guard](CodexShareDialog& self, const CodexShareResult& result) {
            // The search covers direct child widgets; each row takes its own labels and button
            // with it. The layout is not a widget, so it survives with its stretch and can take
            // the confirmation.
            if (result.ok()) {
                // The dialog's contents give way to the confirmation.
                for (QWidget* child : self.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    delete child;
                QLabel* done = codex_label(&self, "Shared!", 12, true, TEXT_MAIN);
                done->setObjectName("codex-share-done");
                self.layout_->insertWidget(0, done);
                // The dialog is the timer's context, so closing it by hand before the delay is
                // over also drops the pending call.
                QTimer::singleShot(SHARED_CLOSE_MS, &self, [&self] { self.close(); });
                return;
            }
            if (!row_guard)
                return;
            auto* again = row_guard->findChild<FocusedButton*>("codex-share-button");
            again->setEnabled(true);
            again->setText("Share");
            QLabel* error = codex_label(row_guard, qs(result.error.value_or("Failed")), 8, false,
                                        WARN_TEXT, false, 260);
            error->setObjectName("codex-share-error");
            row_guard->layout()->addWidget(error);
        });
}

}  // namespace corvale::codex
