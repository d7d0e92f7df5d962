/*
 * Checks for a new release at intervals, offers it in a small window, then downloads the
 * installer, starts it and asks the program to shut down. Network and installer work runs on
 * workers that hold copies of what they need and a link to the flow; widgets are touched only in
 * functions posted back through that link. UpdateDialog is a passive window whose buttons and
 * status line UpdateFlow swaps as the update moves on. The dialog deletes itself on closing, so
 * dialog_ is tested before each use. A failure leads to Retry, which enters start_update again
 * with the same digest and size.
 */
#include "ui/update/update_flow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

#include "core/update/installer_download.h"
#include "core/update/update_check.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/redesign_ui.h"

namespace corvale {

namespace {

// The workers log through this too, and the flush makes each line appear at once even when the
// output is redirected.
void log_line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// The button comes without a command, which the caller adds with set_command. Its object name is
// its caption, and the expanding width lets two of them share the row evenly.
FocusedButton* row_button(QWidget* parent, const QString& text, int height, const QColor& fill,
                          const QColor& hover, const std::string& accent, bool bold) {
    auto* b = new FocusedButton(parent, text);
    b->setObjectName(text);
    b->setFixedHeight(scaled(height));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->set_colors(fill, hover, qcolor(TEXT_MAIN));
    b->set_radius(9);
    b->setFont(scaled_font("Segoe UI", 11, bold));
    bind_focus_ring(b, accent);
    return b;
}

}  // namespace

// Builds the window with an empty button row and a hidden status line. It has no frame and so no
// close button of its own, which is why set_buttons has to follow before it is shown.
UpdateDialog::UpdateDialog(QWidget* owner, const std::string& version, const json& font_size,
                           const std::string& accent)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      accent_(accent) {
    setObjectName("update_dialog");
    // Closing destroys the window, so holders need a QPointer, which then turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Corvale");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(FOCUSED_PANEL));
    setPalette(pal);
    setAutoFillBackground(true);
    const auto [w, h] =
        _scaled_dialog_dimensions(UPDATE_DIALOG_BASE_WIDTH, UPDATE_DIALOG_BASE_HEIGHT, font_size);
    setFixedSize(w, h);
    // Uses the owner's screen so the window appears where the program is, with the primary screen
    // as the fallback. Both can be null, and then the position is left to the system.
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        // Centred across and a third of the way down the free height. On a 1920 x 1080 screen at
        // the origin, a 400 x 240 window would go to x = 1520 / 2 = 760 and y = 840 / 3 = 280. The
        // screen's own origin is added because a second monitor does not start at 0, 0.
        move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 3);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(scaled(4), scaled(4), scaled(4), scaled(4));
    auto* card = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 18, 1, qcolor(FOCUSED_LINE));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(scaled(24), scaled(2), scaled(24), 0);
    bar_row->addWidget(new FocusedAccentBar(card, accent, 2));
    column->addLayout(bar_row);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(scaled(22), scaled(22), scaled(22), scaled(4));
    heading->setSpacing(scaled(12));
    auto* badge = new FocusedFrame(card, qcolor(FOCUSED_RAISED), 12);
    badge->setFixedSize(scaled(36), scaled(36));
    auto* badge_layout = new QVBoxLayout(badge);
    badge_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* initial = make_label(badge, "C", "Segoe UI", 18, true, qcolor(accent));
    initial->setAlignment(Qt::AlignCenter);
    badge_layout->addWidget(initial);
    heading->addWidget(badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    QLabel* title =
        make_label(card, "A new Corvale is ready", "Segoe UI", 15, true, qcolor(TEXT_MAIN));
    title->setObjectName("update_title");
    QLabel* subtitle = make_label(card,
                                  QString::fromStdString("Version " + version) +
                                      QString::fromUtf8("  \u2022  latest improvements"),
                                  "Segoe UI", 10, false, qcolor(TEXT_DIM));
    subtitle->setObjectName("update_version");
    for (QLabel* label : {title, subtitle}) {
        // The version comes from the update manifest, so it must not be read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        titles->addWidget(label);
    }
    heading->addLayout(titles, 1);
    column->addLayout(heading);

    auto* text_row = new QVBoxLayout;
    text_row->setContentsMargins(scaled(24), scaled(8), scaled(24), scaled(18));
    QLabel* text = make_label(card,
                              QString::fromUtf8("Update in one step. Corvale will reopen when "
                                                "it\u2019s ready."),
                              "Segoe UI", 11, false, qcolor(TEXT_DIM));
    text->setObjectName("update_text");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text_row->addWidget(text);
    column->addLayout(text_row);

    row_ = new QHBoxLayout;
    row_->setContentsMargins(scaled(22), 0, scaled(22), 0);
    row_->setSpacing(scaled(12));
    column->addLayout(row_);

    auto* status_row = new QVBoxLayout;
    status_row->setContentsMargins(scaled(22), scaled(8), scaled(22), scaled(22));
    status_ = make_label(card, QString(), "Segoe UI", 10, false, qcolor(accent));
    status_->setObjectName("update_status");
    status_->setTextFormat(Qt::PlainText);
    status_->hide();
    status_row->addWidget(status_);
    column->addLayout(status_row);
    column->addStretch(1);
}

// Searches the current row by visible caption and gives null when there is no match, as during a
// download when the row is empty.
FocusedButton* UpdateDialog::button(const QString& text) const {
    for (int i = 0; i < row_->count(); ++i)
        if (auto* b = dynamic_cast<FocusedButton*>(row_->itemAt(i)->widget());
            b && b->text() == text)
            return b;
    return nullptr;
}

// Taking an item from a layout hands it to the caller but leaves its widget alone, so the two are
// released separately.
void UpdateDialog::clear_buttons() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deferred because this can run inside the click handler of the very button being
            // removed; hiding it first takes it off the screen at once.
            w->deleteLater();
        }
        delete item;
    }
}

// Both buttons must be non-null and should be children of the dialog. The equal stretch gives each
// half of the row.
void UpdateDialog::set_buttons(FocusedButton* left, FocusedButton* right) {
    clear_buttons();
    row_->addWidget(left, 1);
    row_->addWidget(right, 1);
    // A child added to a window that is already visible stays hidden until it is shown, which is
    // the case after a failure.
    left->show();
    right->show();
}

void UpdateDialog::show_status(const QString& text) {
    status_->setText(text);
    status_->show();
}

// The link is set up from ctx_, not from the parameter that has been moved from, so ctx_ has to be
// initialised before self_.
UpdateFlow::UpdateFlow(UpdateContext context)
    : ctx_(std::move(context)),
      self_(ctx_.main_loop ? ctx_.main_loop : qt_main_loop(),
            [guard = QPointer<UpdateFlow>(this)]() -> std::shared_ptr<UpdateFlow> {
                UpdateFlow* alive = guard.data();
                if (alive == nullptr)
                    return {};
                // The flow is not owned by a shared pointer, so the one handed out has a deleter
                // that does nothing. A flow that is gone gives an empty pointer instead.
                return std::shared_ptr<UpdateFlow>(alive, [](UpdateFlow*) {});
            }) {}

// The buttons' commands hold a plain pointer to this flow, so a dialog still open must not outlive
// it.
UpdateFlow::~UpdateFlow() {
    if (dialog_)
        delete dialog_.data();
}

void UpdateFlow::_check_for_app_update() {
    // The next check is due whatever this one finds.
    self_.post_after(UPDATE_CHECK_INTERVAL_MS,
                     [](UpdateFlow& flow) { flow._check_for_app_update(); });
    // Copied out so that the worker does not reach into the flow, which may be destroyed while the
    // check is running.
    auto check = ctx_.check;
    spawn_worker("update-check", [check, link = self_] {
        const std::optional<json> manifest = check ? check() : std::nullopt;
        if (!manifest)
            return;
        const std::string version = manifest_text(*manifest, "version");
        log_line("Showing update dialog for v" + version);
        std::optional<std::string> digest;
        // An empty text becomes "no digest" rather than a digest that is empty.
        if (const std::string sha = manifest_text(*manifest, "sha256"); !sha.empty())
            digest = sha;
        std::optional<std::uint64_t> size;
        // Only a non-negative whole number is taken. A size of 1000 is kept, while -1, 10.5 or the
        // text "1000" leaves it unset.
        if (manifest->contains("size") && (*manifest)["size"].is_number_unsigned())
            size = (*manifest)["size"].get<std::uint64_t>();
        // Back to the main loop, since the dialog may only be created there.
        link.post([version, digest, size](UpdateFlow& flow) {
            flow._show_update_dialog(version, digest, size);
        });
    });
}

// Opens at most one dialog at a time, and none once "Not now" has been chosen. The checks
// themselves go on, so this test is what keeps them quiet.
void UpdateFlow::_show_update_dialog(const std::string& version, std::optional<std::string> digest,
                                     std::optional<std::uint64_t> size) {
    if (ignored_ || dialog_)
        return;
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    auto* dialog = new UpdateDialog(ctx_.owner_window ? ctx_.owner_window() : nullptr, version,
                                    ctx_.font_size ? ctx_.font_size() : json(), accent);
    dialog_ = dialog;
    FocusedButton* not_now = row_button(dialog, "Not now", 40, qcolor(FOCUSED_SHELL),
                                        qcolor(FOCUSED_PANEL_RAISED), accent, false);
    set_outline(not_now, 1, qcolor(FOCUSED_LINE));
    FocusedButton* update_now = row_button(dialog, "Update now", 40, qcolor(accent),
                                           qcolor(_darken_hex(accent)), accent, true);
    not_now->set_command([this] {
        // Set before closing, so the choice already holds when the window goes away.
        ignored_ = true;
        if (dialog_)
            dialog_->close();
    });
    // Digest and size are kept by value in the command because the click comes after this function
    // has returned.
    update_now->set_command([this, digest, size] { start_update(digest, size); });
    dialog->set_buttons(not_now, update_now);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    update_now->setFocus(Qt::OtherFocusReason);
}

// The references can point into the command of the button just clicked. They stay valid here
// because clear_buttons only schedules that button for deletion.
void UpdateFlow::start_update(const std::optional<std::string>& digest,
                              const std::optional<std::uint64_t>& size) {
    if (!dialog_)
        return;
    // With the buttons gone, a second click cannot start another download while this one runs.
    dialog_->clear_buttons();
    dialog_->show_status(DOWNLOADING_TEXT);
    // The button that had the focus has been removed, so the focus moves to the dialog itself.
    dialog_->setFocus(Qt::OtherFocusReason);
    _perform_self_update(dialog_, digest, size);
}

void UpdateFlow::_perform_self_update(QPointer<UpdateDialog> dialog,
                                      std::optional<std::string> digest,
                                      std::optional<std::uint64_t> size) {
    // 1. A build not put in place by the installer has nothing to replace: the website says how
    // to get a release.
    if (!(ctx_.is_installed_build && ctx_.is_installed_build())) {
        if (ctx_.open_url)
            ctx_.open_url(ctx_.website_url + "/get-started.html");
        if (dialog)
            dialog->close();
        return;
    }
    // Gathers what the download needs into a value that the worker can own.
    InstallerDownload download;
    download.website_url = ctx_.website_url;
    download.target = ctx_.download_folder / UPDATE_DOWNLOAD_NAME;
    download.expected_sha256 = digest;
    download.expected_size = size;
    download.timeout_s = ctx_.download_timeout_s;
    auto start = ctx_.start_installer;
    // A result belongs to this attempt only: a dialog opened later never shows an older
    // download's progress.
    const int attempt = ++attempt_;
    spawn_worker("update-download", [download, digest, size, start, link = self_, attempt] {
        // The comparison happens inside the posted function, because attempt_ and dialog_ belong
        // to the main loop and may change before it runs.
        auto status = [link, attempt](const std::string& text) {
            link.post([attempt, text](UpdateFlow& flow) {
                if (flow.attempt_ == attempt && flow.dialog_)
                    flow.dialog_->show_status(QString::fromStdString(text));
            });
        };
        // The reason goes to the log even when the dialog is closed or another attempt has begun;
        // the user sees only a general message.
        auto fail = [link, digest, size, attempt](const std::string& why) {
            log_line("[WARNING] Self-update failed: " + why);
            link.post([digest, size, attempt](UpdateFlow& flow) {
                if (flow.attempt_ == attempt)
                    flow.show_failure(digest, size);
            });
        };
        const InstallerDownloadResult result = download_installer(download, status);
        if (!result.ok)
            return fail(result.failure);
        status("Restarting...");
        // An empty result means the installer was started, and a text is the reason it was not. An
        // unset start function is treated as such a failure, so the user still gets Retry.
        const std::optional<std::string> error =
            start ? start(download.target, INSTALLER_ARGUMENTS)
                  : std::optional<std::string>("no way to start the installer");
        if (error)
            return fail(*error);
        // Not tied to the attempt number or the dialog: the installer has been started by now, so
        // the program is asked to shut down even if the window was closed meanwhile.
        link.post_after(UPDATE_SHUTDOWN_DELAY_MS, [](UpdateFlow& flow) {
            if (flow.ctx_.shutdown_for_update)
                flow.ctx_.shutdown_for_update();
        });
    });
}

// With the dialog closed there is nowhere to show the failure, and the log line written by the
// worker is all that remains.
void UpdateFlow::show_failure(const std::optional<std::string>& digest,
                              const std::optional<std::uint64_t>& size) {
    if (!dialog_)
        return;
    const std::string& accent = dialog_->accent();
    dialog_->show_status("Update failed - try again later.");
    FocusedButton* close =
        row_button(dialog_, "Close", 36, qcolor(CARD_BG), qcolor(CARD_BG), accent, false);
    set_outline(close, 1, qcolor(BORDER_SUBTLE));
    FocusedButton* retry =
        row_button(dialog_, "Retry", 36, qcolor(accent), qcolor(_darken_hex(accent)), accent, true);
    // Closing after a failure is not "Not now": the next check offers the update again.
    close->set_command([this] {
        if (dialog_)
            dialog_->close();
    });
    // The same digest and size are used again without a new check, and start_update leads to a new
    // attempt number.
    retry->set_command([this, digest, size] { start_update(digest, size); });
    dialog_->set_buttons(close, retry);
    retry->setFocus(Qt::OtherFocusReason);
}

}  // namespace corvale
