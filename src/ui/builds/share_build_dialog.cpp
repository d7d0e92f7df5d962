/*
 * Posts one saved build to a squad that the player picks. The constructor turns the entry into an
 * attachment, shows a loading line and requests the squads through run_then; show_squads then puts
 * a message or one row per squad in its place. A row's button leads to share_into, which posts the
 * note. Success replaces the body with a confirmation and closes the dialog shortly after, while a
 * failure gives the button back for another try.
 */
#include "ui/builds/share_build_dialog.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/squad/squad_client.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/builds/build_text.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// Result of both requests, the squad list and the posted note. The note leaves data as null, since
// only success or the error text matters there.
struct SquadsReply {
    bool ok = false;
    json data;
    std::string error;
};

// Text form of an id for the shared callback: the integer 42 becomes "42", a string passes
// unchanged, and any other type gives an empty string.
std::string id_text(const json& id) {
    if (id.is_number_integer())
        return std::to_string(id.get<std::int64_t>());
    if (id.is_string())
        return id.get<std::string>();
    return "";
}

}  // namespace

ShareBuildDialog::ShareBuildDialog(QWidget* parent, const json& entry, const json& font_size,
                                   ShareBuildContext context)
    : QDialog(parent), attachment_(build_attachment(entry)), ctx_(std::move(context)) {
    // build_attachment has to supply "title" as a string, because get throws on any other type.
    // share_into relies on "game_name" in the same way.
    title_ = attachment_["title"].get<std::string>();
    setObjectName("share_build_dialog");
    setWindowTitle(QStringLiteral("Share build to Squad"));
    // Closing destroys the dialog, so it has to be created with new, and a caller that keeps a
    // pointer needs one that notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto [w, h] = _scaled_dialog_dimensions(340, 280, font_size);
    resize(w, h);
    setStyleSheet(QString("QDialog#share_build_dialog { background: %1; }").arg(qstr(BG_DARK)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(scaled(16), scaled(16), scaled(16), scaled(16));
    // All changing content sits in this one widget, which lets share_into replace everything at
    // once without touching the outer layout.
    body_ = new QWidget(this);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(scaled(8));
    QLabel* loading = make_label(body_, QStringLiteral("Loading your squads\u2026"), "Segoe UI", 10,
                                 false, qcolor(TEXT_DIM));
    loading->setObjectName("share_build_message");
    message_ = loading;
    b->addWidget(loading);
    b->addStretch(1);
    column->addWidget(body_);

    run_then(
        this, "share-build-squads",
        [api = ctx_.api ? ctx_.api() : default_api_context()] {
            const SquadResult r = SquadClient(api).my_squads();
            // A reply without data turns into null. That is not an array, so show_squads ends at
            // the message for having no squad.
            return SquadsReply{r.ok(), r.data.value_or(json()), r.error.value_or("")};
        },
        [](ShareBuildDialog& dialog, SquadsReply reply) {
            dialog.show_squads(reply.ok, reply.data, reply.error);
        });
}

// Replaces the loading line with one of three outcomes: the error text, a hint that there is no
// squad, or the rows. loaded_ is set for each of them, so squads_loaded() says that an answer
// came, not that it succeeded.
void ShareBuildDialog::show_squads(bool ok, const json& data, const std::string& error) {
    loaded_ = true;
    auto* b = static_cast<QVBoxLayout*>(body_->layout());
    if (message_)
        delete message_.data();
    auto message = [&](const QString& text, const QColor& color) {
        QLabel* l = make_label(body_, text, "Segoe UI", 10, false, color);
        l->setObjectName("share_build_message");
        l->setWordWrap(true);
        l->setMaximumWidth(scaled(290));
        // Position 0 puts the message above the stretch that the constructor added, which keeps it
        // at the top.
        b->insertWidget(0, l);
        message_ = l;
    };
    if (!ok) {
        message(QString::fromStdString(error), QColor("#E8926B"));
        return;
    }
    // Entries that are not objects or have no id are left out, as there would be nothing to post
    // to. Three entries of which one lacks an id give two rows; if none is left, the hint appears.
    std::vector<json> squads;
    if (data.is_array())
        for (const json& s : data)
            if (s.is_object() && s.contains("id"))
                squads.push_back(s);
    if (squads.empty()) {
        message(QStringLiteral("You're not in a squad yet \u2014 create or join one first."),
                qcolor(TEXT_DIM));
        return;
    }
    // Counting up keeps the rows in the order of the reply and ahead of the stretch: two squads go
    // to positions 0 and 1, and the stretch moves to 2.
    int at = 0;
    for (const json& squad : squads) {
        auto* row = new QHBoxLayout();
        const std::string name = squad.contains("name") && squad["name"].is_string()
                                     ? squad["name"].get<std::string>()
                                     : "";
        row->addWidget(make_label(body_, QString::fromStdString(name), "Segoe UI", 11, true,
                                  qcolor(TEXT_MAIN)),
                       1);
        auto* share = new FocusedButton(body_, QStringLiteral("Share"));
        share->setObjectName("share_build_button");
        share->setFixedSize(scaled(66), scaled(30));
        share->set_colors(QColor(QString::fromStdString(ctx_.accent)),
                          QColor(QString::fromStdString(_darken_hex(ctx_.accent, 0.8))),
                          QColor("#FFFFFF"));
        bind_focus_ring(share, ctx_.accent);
        // Set after construction because the handler needs the finished button's pointer. The id
        // is copied, since the squads vector ends with this method.
        share->set_command([this, id = squad["id"], share] { share_into(id, share); });
        // Keyed by name for share_button. When two squads have the same name, the map keeps the
        // later button, though each row still shares into its own id.
        buttons_[name] = share;
        row->addWidget(share);
        b->insertLayout(at++, row);
    }
}

FocusedButton* ShareBuildDialog::share_button(const std::string& squad_name) const {
    const auto found = buttons_.find(squad_name);
    return found == buttons_.end() ? nullptr : found->second.data();
}

// Disables the pressed button while the post runs, so that it can't be sent twice from there. The
// button may be null, in which case only the visual feedback is skipped.
void ShareBuildDialog::share_into(const json& squad_id, FocusedButton* button) {
    QPointer<FocusedButton> guard(button);
    if (button != nullptr) {
        button->setEnabled(false);
        button->setText(QStringLiteral("\u2026"));
    }
    const std::string game = attachment_["game_name"].get<std::string>();
    const std::string id = id_text(squad_id);
    run_then(
        this, "share-build-note",
        [api = ctx_.api ? ctx_.api() : default_api_context(), squad_id, game,
         text = "Shared build: " + title_, attachment = attachment_] {
            // An integer id is taken as it is, and a string is read as a decimal number, so "42"
            // gives 42. Text that does not begin with a number, or another type, gives 0.
            SquadId sid = 0;
            if (squad_id.is_number_integer())
                sid = squad_id.get<SquadId>();
            else if (squad_id.is_string())
                sid = std::strtoll(squad_id.get<std::string>().c_str(), nullptr, 10);
            const SquadResult r =
                SquadClient(api).add_note(sid, text, game, std::nullopt, attachment);
            return SquadsReply{r.ok(), json(), r.error.value_or("")};
        },
        [guard, id, game](ShareBuildDialog& dialog, SquadsReply reply) {
            if (!reply.ok) {
                // The guard is empty if the button was destroyed while the request ran; the toast
                // is shown either way.
                if (guard) {
                    guard->setText(QStringLiteral("Share"));
                    guard->setEnabled(true);
                }
                if (dialog.ctx_.show_toast)
                    dialog.ctx_.show_toast(reply.error.empty() ? "Could not share build."
                                                               : reply.error);
                return;
            }
            // Set before the callback, so code that it runs already sees shared() as true.
            dialog.shared_ = true;
            if (dialog.ctx_.shared)
                dialog.ctx_.shared(id, game);
            // The content gives way to the confirmation.
            QWidget* old = dialog.body_;
            dialog.body_ = new QWidget(&dialog);
            auto* b = new QVBoxLayout(dialog.body_);
            QLabel* done = make_label(dialog.body_, QStringLiteral("Build shared!"), "Segoe UI", 13,
                                      true, qcolor(TEXT_MAIN));
            done->setObjectName("share_build_message");
            b->addWidget(done, 0, Qt::AlignCenter);
            dialog.layout()->addWidget(dialog.body_);
            dialog.message_ = done;
            // The buttons belong to the old body, which lives on until control returns to the
            // event loop. Clearing the map makes share_button return null from now on.
            dialog.buttons_.clear();
            old->deleteLater();
            // Leaves the confirmation up for 1.2 seconds. The dialog is also the timer's context
            // object, so if the player closes it sooner, its destruction cancels the call.
            QTimer::singleShot(1200, &dialog, [&dialog] { dialog.close(); });
        });
}

}  // namespace corvale
