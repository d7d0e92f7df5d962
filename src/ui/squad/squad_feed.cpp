#include "ui/squad/squad_feed.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/codex/codex_share_client.h"
#include "core/codex/codex_store.h"
#include "core/services/service_result.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "platform/time_zone.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_reader.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/ui_scale.h"
#include "ui/squad/squad_widgets.h"

namespace corvale {

namespace {

QString q(const std::string& text) {
    return shown_text(text);
}

QColor c(std::string_view token) {
    return qcolor(token);
}

QWidget* transparent_box(QWidget* parent, bool vertical, int spacing = 0) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(w));
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(scaled(spacing));
    return w;
}

QBoxLayout* box(QWidget* w) {
    return static_cast<QBoxLayout*>(w->layout());
}

FocusedFrame* card(QWidget* parent, std::string_view fill, int radius, std::string_view border,
                   bool vertical = true, int pad = 10, int spacing = 4) {
    auto* f = new FocusedFrame(parent, c(fill), radius, 1, c(border));
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(f))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(f));
    l->setContentsMargins(scaled(pad), scaled(pad), scaled(pad), scaled(pad));
    l->setSpacing(scaled(spacing));
    return f;
}

std::string counted(long long count, std::string_view singular) {
    return count_text(count, singular);
}

// The screenshot of an `image` attachment fitted into 220 x 160, never enlarged.
std::optional<QPixmap> decode_screenshot(const std::string& b64, std::string* reason) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *reason = "the data is not valid Base64";
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(*decoded)) {
        *reason = "the data is not an image";
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    const int max_w = scaled(220), max_h = scaled(160);
    const double factor =
        std::min({1.0, double(max_w) / image.width(), double(max_h) / image.height()});
    if (factor < 1.0) {
        const int w = std::max(1, int(image.width() * factor + 0.5));
        const int h = std::max(1, int(image.height() * factor + 0.5));
        image = resize_lanczos(image, w, h).convertToFormat(QImage::Format_RGB888);
    }
    return QPixmap::fromImage(image);
}

bool talent_tree_has_nodes(const json& attachment) {
    const auto tree = attachment.find("talent_tree_diagram");
    if (tree == attachment.end() || !tree->is_object())
        return false;
    const auto inner = tree->find("tree");
    if (inner == tree->end() || !inner->is_object())
        return false;
    const auto nodes = inner->find("nodes");
    return nodes != inner->end() && nodes->is_array() && !nodes->empty();
}

// A saved build entry from a build attachment, with the entry's defaults.
json build_entry_from(const json& attachment) {
    json entry = attachment;
    entry.erase("kind");
    const auto text_or = [&](const char* key, const char* fallback) {
        const std::string value = json_string(attachment, key, "");
        entry[key] = value.empty() ? std::string(fallback) : value;
    };
    text_or("title", "Untitled build");
    text_or("game_name", "General");
    entry["question"] = json_string(attachment, "question", "");
    entry["answer"] = json_string(attachment, "answer", "");
    if (!attachment.contains("sources") || !attachment["sources"].is_array())
        entry["sources"] = json::array();
    for (const char* key : {"loadout_diagram", "talent_tree_diagram"})
        if (!attachment.contains(key) || !attachment[key].is_object())
            entry[key] = nullptr;
    return entry;
}

}  // namespace

SquadFeed::SquadFeed(QWidget* parent, SquadFeedContext context, bool show_heading)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("squad_section");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (show_heading) {
        QWidget* heading =
            section_heading(this, QStringLiteral("Squad"),
                            QStringLiteral("Team Notes, shared builds, Codices, and live squad "
                                           "activity."));
        heading->setObjectName("page_heading");
        layout->addSpacing(scaled(4));
        layout->addWidget(heading);
        layout->addSpacing(scaled(16));
    }
    status_row_ = transparent_box(this, false, 8);
    status_row_->setObjectName("squad_status_row");
    auto* status_box = new FocusedFrame(status_row_, c(FOCUSED_SHELL), 8);
    status_box->setMinimumHeight(scaled(28));
    auto* status_layout = new QHBoxLayout(status_box);
    status_layout->setContentsMargins(scaled(10), scaled(4), scaled(10), scaled(4));
    status_text_ = squad_label(status_box, {}, {10, false, false, c(TEXT_DIM), 280});
    status_text_->setObjectName("squad_status_text");
    status_layout->addWidget(status_text_, 1);
    box(status_row_)->addWidget(status_box, 1);
    status_refresh_ =
        squad_button(status_row_, QStringLiteral("\u21BB Refresh"), [this] { render(); },
                     {80, 28, c(FOCUSED_SHELL), c(FOCUSED_RAISED), c(TEXT_DIM), 7, 9, false,
                      c(FOCUSED_LINE), true});
    status_refresh_->setObjectName("squad_status_refresh");
    box(status_row_)->addWidget(status_refresh_, 0, Qt::AlignTop);
    layout->addWidget(status_row_);
    layout->addSpacing(scaled(6));
    content_ = new QWidget(this);
    content_->setObjectName("squad_content");
    content_->setAttribute(Qt::WA_TranslucentBackground);
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    layout->addWidget(content_);
    layout->addStretch(1);
    status_row_->hide();

    heartbeat_.setSingleShot(true);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { heartbeat(); });
    heartbeat_.start(ctx_.heartbeat_delay_ms);
}

std::string SquadFeed::accent() const {
    const std::string a = ctx_.accent ? ctx_.accent() : std::string();
    return a.empty() ? std::string(ACCENT) : a;
}

std::optional<long long> SquadFeed::selected_id() const {
    if (!squad_.is_object())
        return std::nullopt;
    return json_integer(squad_, "id");
}

std::filesystem::path SquadFeed::codex_dir() const {
    return ctx_.codex_dir.empty() ? config().CODEX_DIR : ctx_.codex_dir;
}

bool SquadFeed::is_mine(const std::string& author) const {
    return !my_name_.empty() && author == my_name_;
}

void SquadFeed::set_status(const QString& text) {
    status_text_->setText(text);
    status_row_->setVisible(!text.isEmpty());
}

void SquadFeed::clear_content() {
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void SquadFeed::render() {
    const int generation = ++generation_;
    set_status(QStringLiteral("Loading..."));
    status_refresh_->setEnabled(false);
    clear_content();
    SquadFetchRequest request;
    request.selected_squad_id = ctx_.state->selected_squad_id;
    request.notes_game = ctx_.state->notes_game;
    request.detected_game = ctx_.detected_game ? ctx_.detected_game() : std::string();
    run_then(
        this, "squad-refresh", [api = ctx_.api, request] { return fetch_squad_feed(api, request); },
        [generation](SquadFeed& self, SquadFetchResult result) {
            self.deliver(generation, std::move(result));
        });
}

void SquadFeed::deliver(int generation, SquadFetchResult result) {
    if (generation != generation_ || content_ == nullptr || status_text_ == nullptr)
        return;
    status_refresh_->setEnabled(true);
    if (result.error) {
        pending_error_.clear();
        set_status(*result.error == SQUAD_REFRESH_FAILED
                       ? q(*result.error)
                       : QStringLiteral("Error: ") + q(*result.error));
    } else {
        build_from(result);
    }
    if (on_delivered)
        on_delivered();
}

void SquadFeed::build_from(const SquadFetchResult& result) {
    my_name_ = ctx_.display_name ? ctx_.display_name() : std::string();
    QWidget* frame = build_feed(result);
    clear_content();
    content_layout_->addWidget(frame);
    frame->show();
    ++feeds_built_;
    if (const auto id = selected_id())
        spawn_worker("squad-mark-read",
                     [api = ctx_.api, id = *id] { (void)SquadClient(api).mark_read(id); });
}

QWidget* SquadFeed::build_feed(const SquadFetchResult& r) {
    QWidget* frame = transparent_box(content_, true, 10);
    frame->setObjectName("squad_feed");
    QBoxLayout* layout = box(frame);
    if (r.selected_squad.is_null()) {
        squad_ = nullptr;
        set_status(QStringLiteral("You're not in a squad yet."));
        layout->addWidget(build_form(frame));
        return frame;
    }
    squad_ = r.selected_squad;
    notes_game_ = r.notes_game;
    ctx_.state->selected_squad_id = squad_id_text(json_integer(squad_, "id"));
    ctx_.state->notes_game = r.notes_game;
    std::vector<std::string> others;
    for (const std::string& name : r.online)
        if (!is_mine(name))
            others.push_back(name);

    // Action row.
    QWidget* actions = transparent_box(frame, false, 8);
    box(actions)->addStretch(1);
    const QColor accent_color = qcolor(accent());
    FocusedButton* info = squad_button(
        actions, QStringLiteral("Squad info"),
        [this] {
            if (ctx_.open_squad_info && squad_.is_object())
                ctx_.open_squad_info(squad_);
        },
        {88, 30, c(FOCUSED_RAISED), c(FOCUSED_PANEL_RAISED), c(TEXT_MAIN), 8, 9, true, {}, true});
    info->setObjectName("squad_info_button");
    FocusedButton* refresh = squad_button(
        actions, QStringLiteral("\u21BB Refresh"), [this] { render(); },
        {82, 30, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, true, c(FOCUSED_LINE), true});
    refresh->setObjectName("squad_refresh_button");
    FocusedButton* add = squad_button(
        actions, QStringLiteral("+ Add Squad"),
        [this] {
            ctx_.compose->add_form_open = !ctx_.compose->add_form_open;
            render();
        },
        {100, 30, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, true, c(FOCUSED_LINE), true});
    add->setObjectName("squad_add_toggle");
    box(actions)->addWidget(info);
    box(actions)->addWidget(refresh);
    box(actions)->addWidget(add);
    layout->addWidget(actions);

    layout->addWidget(build_summary(frame, r, others));
    set_status(pending_error_);
    pending_error_.clear();
    layout->addWidget(build_controls(frame, r));
    if (ctx_.compose->add_form_open) {
        FocusedFrame* form_card = card(frame, CARD_BG, 14, CARD_BG);
        box(form_card)->addWidget(build_form(form_card));
        layout->addWidget(form_card);
    }
    if (!others.empty() || r.unread != 0) {
        FocusedFrame* strip = card(frame, FOCUSED_SHELL, 9, FOCUSED_LINE, false, 8);
        strip->setObjectName("squad_activity_strip");
        if (!others.empty()) {
            std::string joined;
            for (const std::string& name : others)
                joined += (joined.empty() ? "" : ", ") + name;
            QLabel* online = squad_label(strip, QStringLiteral("Online now: ") + q(joined),
                                         {9, true, false, QColor("#4ADE80"), 0});
            online->setObjectName("squad_online_now");
            box(strip)->addWidget(online);
        }
        box(strip)->addStretch(1);
        if (r.unread != 0) {
            QLabel* unread = squad_label(strip, q(counted(r.unread, "new message")),
                                         {9, true, false, accent_color, 0});
            unread->setObjectName("squad_unread_count");
            box(strip)->addWidget(unread);
        }
        layout->addWidget(strip);
    }
    QWidget* toolbar = transparent_box(frame, false, 8);
    box(toolbar)->addWidget(
        squad_label(toolbar, QStringLiteral("TEAM NOTES"), {10, true, false, c(TEXT_DIM), 0}));
    box(toolbar)->addStretch(1);
    if (r.unread != 0) {
        QLabel* since =
            squad_label(toolbar, q(counted(r.unread, "new message") + " since your last check"),
                        {8, false, false, c(TEXT_DIM), 0});
        since->setObjectName("squad_unread_since");
        box(toolbar)->addWidget(since);
    }
    layout->addWidget(toolbar);
    layout->addWidget(build_notes_card(frame, r, others));
    if (const auto& target = ctx_.compose->reply_target) {
        FocusedFrame* banner = card(frame, ANSWER_BG, 12, ANSWER_BG, false, 8);
        banner->setObjectName("squad_reply_banner");
        QLabel* text = squad_label(
            banner, QStringLiteral("Replying to ") + q(target->author) + ": " + q(target->preview),
            {9, false, true, c(TEXT_DIM), 220});
        text->setObjectName("squad_reply_banner_text");
        box(banner)->addWidget(text, 1);
        FocusedButton* clear =
            squad_button(banner, QStringLiteral("\u2715"),
                         [this] {
                             ctx_.compose->reply_target.reset();
                             render();
                         },
                         {20, 20, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 6, 9, false, {}, false});
        clear->setObjectName("squad_reply_clear");
        box(banner)->addWidget(clear, 0, Qt::AlignTop);
        layout->addWidget(banner);
    }
    layout->addWidget(build_composer(frame));
    layout->addWidget(build_share_row(frame));
    return frame;
}

QWidget* SquadFeed::build_summary(QWidget* parent, const SquadFetchResult& r,
                                  const std::vector<std::string>& others) {
    FocusedFrame* summary = card(parent, FOCUSED_PANEL_RAISED, 14, FOCUSED_LINE, false, 14, 10);
    summary->setObjectName("squad_summary");
    summary->setFixedHeight(scaled(64));
    box(summary)->setContentsMargins(scaled(14), 0, scaled(14), 0);
    auto* badge = new FocusedFrame(summary, QColor("#30224E"), 9);
    badge->setFixedSize(scaled(34), scaled(34));
    auto* badge_layout = new QHBoxLayout(badge);
    badge_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* badge_text = squad_label(badge, q(squad_badge(json_string(squad_, "name"))),
                                     {10, true, false, c(ACCENT_LIGHT), 0});
    badge_text->setObjectName("squad_badge");
    badge_text->setAlignment(Qt::AlignCenter);
    badge_layout->addWidget(badge_text);
    box(summary)->addWidget(badge, 0, Qt::AlignVCenter);
    QWidget* text = transparent_box(summary, true, 1);
    box(text)->addWidget(
        squad_label(text, QStringLiteral("Selected Squad"), {10, true, false, c(TEXT_MAIN), 0}));
    QWidget* line = transparent_box(text, false, 0);
    const std::size_t members =
        squad_.contains("members") && squad_["members"].is_array() ? squad_["members"].size() : 0;
    QLabel* count = squad_label(line, q(std::to_string(members) + " members"),
                                {8, false, false, c(TEXT_DIM), 0});
    count->setObjectName("squad_member_count");
    box(line)->addWidget(count);
    if (!others.empty()) {
        QLabel* online =
            squad_label(line,
                        q("  \u2022  \u25CF " +
                          counted(static_cast<long long>(others.size()), "squadmate") + " online"),
                        {8, false, false, QColor("#4ADE80"), 0});
        online->setObjectName("squad_online_count");
        box(line)->addWidget(online);
    }
    box(line)->addStretch(1);
    box(text)->addWidget(line);
    box(summary)->addWidget(text, 1, Qt::AlignVCenter);
    if (!r.game_entries.empty()) {
        auto* chip = new FocusedFrame(summary, c(FOCUSED_RAISED), 8, 1, c(FOCUSED_LINE));
        auto* chip_layout = new QHBoxLayout(chip);
        chip_layout->setContentsMargins(scaled(2), scaled(2), scaled(2), scaled(2));
        auto* menu = new QComboBox(chip);
        menu->setObjectName("squad_game_menu");
        menu->setFixedSize(scaled(146), scaled(30));
        menu->setFont(scaled_font("Segoe UI", 9));
        for (const std::string& game : r.game_entries)
            menu->addItem(shown_text(game, 200), QString::fromStdString(game));
        const auto at = std::find(r.game_entries.begin(), r.game_entries.end(), r.notes_game);
        menu->setCurrentIndex(at == r.game_entries.end() ? 0 : int(at - r.game_entries.begin()));
        menu->setStyleSheet(QString("QComboBox { background: %1; color: %2; border: none; "
                                    "padding-left: 6px; } QComboBox QAbstractItemView { "
                                    "background: %1; color: %2; }")
                                .arg(qstr(FOCUSED_RAISED), qstr(TEXT_MAIN)));
        connect(menu, &QComboBox::activated, this, [this, menu](int index) {
            const std::string game = menu->itemData(index).toString().toStdString();
            ctx_.state->notes_game = game;
            ctx_.compose->reply_target.reset();
            ctx_.compose->editing_note_id.reset();
            render();
        });
        chip_layout->addWidget(menu);
        box(summary)->addWidget(chip, 0, Qt::AlignVCenter);
    } else {
        QLabel* none = squad_label(summary, QStringLiteral("No shared games"),
                                   {9, false, true, c(TEXT_DIM), 0});
        none->setObjectName("squad_no_games");
        box(summary)->addWidget(none, 0, Qt::AlignVCenter);
    }
    return summary;
}

QWidget* SquadFeed::build_controls(QWidget* parent, const SquadFetchResult& r) {
    QWidget* row = transparent_box(parent, false, 8);
    if (r.squads.size() > 1) {
        auto* menu = new QComboBox(row);
        menu->setObjectName("squad_menu");
        menu->setFixedWidth(scaled(174));
        menu->setFont(scaled_font("Segoe UI", 10, true));
        int current = -1;
        for (const json& squad : r.squads) {
            if (current < 0 && json_integer(squad, "id") == json_integer(squad_, "id"))
                current = menu->count();
            menu->addItem(shown_text(json_string(squad, "name"), 200));
        }
        current = std::max(current, 0);
        menu->setCurrentIndex(current);
        const QColor a = qcolor(accent());
        menu->setStyleSheet(
            QString("QComboBox { background: %1; color: #FFFFFF; border: none; "
                    "border-radius: 6px; padding: 4px 8px; } QComboBox:hover { "
                    "background: %2; } QComboBox QAbstractItemView { background: "
                    "%3; color: %4; }")
                .arg(a.name(), darker_by(a, 0.8).name(), qstr(CARD_BG), qstr(TEXT_MAIN)));
        const json squads = r.squads;
        connect(menu, &QComboBox::activated, this, [this, squads, menu](int index) {
            // Names are not unique: the first squad of that name is the one chosen.
            const std::string name = json_string(squads.at(std::size_t(index)), "name");
            for (const json& squad : squads)
                if (json_string(squad, "name") == name) {
                    ctx_.state->selected_squad_id = squad_id_text(json_integer(squad, "id"));
                    break;
                }
            ctx_.state->notes_game = ctx_.detected_game ? ctx_.detected_game() : std::string();
            ctx_.compose->reply_target.reset();
            ctx_.compose->editing_note_id.reset();
            render();
        });
        box(row)->addWidget(menu);
    }
    box(row)->addStretch(1);
    FocusedButton* leave = squad_button(
        row, QStringLiteral("Leave"), [this] { leave_squad(); },
        {62, 24, {}, c(FOCUSED_RAISED), QColor("#F87171"), 7, 9, false, c(BORDER_SUBTLE), true});
    leave->setObjectName("squad_leave");
    box(row)->addWidget(leave);
    return row;
}

QWidget* SquadFeed::build_form(QWidget* parent) {
    QWidget* form = transparent_box(parent, true, 8);
    form->setObjectName("squad_form");
    const QColor a = qcolor(accent());
    const auto entry_row = [&](const QString& placeholder, const QString& button_text,
                               const char* entry_name, const char* button_name, bool primary,
                               std::function<void(const QString&)> act) {
        QWidget* row = transparent_box(form, false, 8);
        auto* entry = new FocusedEntry(row, placeholder, c(FOCUSED_PANEL), c(TEXT_MAIN), 8);
        entry->setObjectName(entry_name);
        entry->setFixedSize(scaled(200), scaled(30));
        entry->setFont(scaled_font("Segoe UI", 10));
        bind_focus_ring(entry);
        FocusedButton* b = squad_button(
            row, button_text, [entry, act] { act(entry->text()); },
            primary ? ButtonStyle{140,
                                  30,
                                  a,
                                  darker_by(a, 0.8),
                                  QColor("#100A20"),
                                  8,
                                  10,
                                  true,
                                  {},
                                  true}
                    : ButtonStyle{140, 30, c(CARD_BG), c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 10, true,
                                  c(BORDER_SUBTLE), true});
        b->setObjectName(button_name);
        connect(entry, &QLineEdit::returnPressed, b, [entry, act] { act(entry->text()); });
        box(row)->addWidget(entry);
        box(row)->addWidget(b);
        box(row)->addStretch(1);
        box(form)->addWidget(row);
    };
    entry_row(QStringLiteral("Squad name"), QStringLiteral("Create Squad"), "squad_name_entry",
              "squad_create", true, [this](const QString& name) { create_squad(name); });
    entry_row(QStringLiteral("Invite code (e.g. AB12-CD34)"), QStringLiteral("Join Squad"),
              "squad_code_entry", "squad_join", false,
              [this](const QString& code) { join_squad(code); });
    return form;
}

QWidget* SquadFeed::avatar(QWidget* parent, const std::string& author) {
    auto* gutter = new QWidget(parent);
    gutter->setAttribute(Qt::WA_TranslucentBackground);
    gutter->setFixedSize(scaled(28), scaled(28));
    auto* disc = new FocusedFrame(gutter, QColor(QString::fromStdString(avatar_color(author))), 12);
    disc->setObjectName("squad_avatar");
    disc->setGeometry(0, 0, scaled(24), scaled(24));
    auto* l = new QHBoxLayout(disc);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel* letters =
        squad_label(disc, q(initials(author)), {9, true, false, QColor("#0B0B10"), 0});
    letters->setObjectName("squad_initials");
    letters->setAlignment(Qt::AlignCenter);
    l->addWidget(letters);
    return gutter;
}

QWidget* SquadFeed::author_line(QWidget* parent, const std::string& author, bool online) {
    QWidget* line = transparent_box(parent, false, 4);
    const QColor colour(QString::fromStdString(avatar_color(author)));
    QLabel* name =
        squad_label(line, is_mine(author) ? QStringLiteral("You") : shown_text(author, 64),
                    {10, true, false, colour, 0});
    name->setObjectName("squad_author");
    box(line)->addWidget(name);
    if (online && !is_mine(author)) {
        QLabel* dot =
            squad_label(line, QStringLiteral("\u25CF"), {8, false, false, QColor("#4ADE80"), 0});
        dot->setObjectName("squad_author_online");
        box(line)->addWidget(dot);
    }
    box(line)->addStretch(1);
    return line;
}

QWidget* SquadFeed::build_notes_card(QWidget* parent, const SquadFetchResult& r,
                                     const std::vector<std::string>& others) {
    FocusedFrame* notes_card = card(parent, FOCUSED_PANEL_RAISED, 11, FOCUSED_LINE, true, 10, 0);
    notes_card->setObjectName("squad_notes_card");
    QBoxLayout* layout = box(notes_card);
    int listed = 0;
    for (const json& codex : r.codices) {
        if (!same_game(json_string(codex, "game_name"), r.notes_game))
            continue;
        if (listed > 0)
            layout->addSpacing(scaled(8));
        layout->addWidget(build_codex_row(notes_card, codex));
        ++listed;
    }
    const std::time_t now = ctx_.now ? ctx_.now() : std::time(nullptr);
    const long offset = platform::local_time(now).utc_offset_seconds;
    std::optional<std::string> last_divider;
    std::optional<std::string> previous_author;
    int shown = 0;
    bool first_row = listed == 0;
    const json notes = r.notes.is_array() ? r.notes : json::array();
    for (const json& note : notes) {
        if (shown == 10)
            break;
        if (!note.is_object())
            continue;
        ++shown;
        const std::optional<std::string> label =
            day_label(json_string(note, "created_at"), now, offset);
        if (label && label != last_divider) {
            layout->addSpacing(scaled(last_divider ? 8 : 6));
            QWidget* divider = transparent_box(notes_card, false, 8);
            divider->setObjectName("squad_day_divider");
            for (int side = 0; side < 2; ++side) {
                auto* rule = new FocusedFrame(divider, c(BORDER_SUBTLE), 0);
                rule->setFixedHeight(1);
                box(divider)->addWidget(rule, 1, Qt::AlignVCenter);
                if (side == 0) {
                    QLabel* text =
                        squad_label(divider, q(*label), {9, true, false, c(TEXT_DIM), 0});
                    text->setObjectName("squad_day_label");
                    box(divider)->addWidget(text);
                }
            }
            layout->addWidget(divider);
            last_divider = label;
            previous_author.reset();
            first_row = false;
        }
        const std::string author = json_string(note, "author_display_name");
        const bool grouped = previous_author && *previous_author == author;
        previous_author = author;
        const bool online = std::find(others.begin(), others.end(), author) != others.end();
        layout->addWidget(build_note_row(notes_card, note, grouped,
                                         first_row ? 0 : (grouped ? 1 : 8),
                                         online ? others : std::vector<std::string>{}));
        first_row = false;
    }
    if (shown == 0 && listed == 0) {
        QLabel* empty = squad_label(
            notes_card,
            QStringLiteral("No notes yet for ") +
                (r.notes_game.empty() ? QStringLiteral("this game") : q(r.notes_game)) + ".",
            {10, false, true, c(TEXT_DIM), 0});
        empty->setObjectName("squad_no_notes");
        layout->addWidget(empty);
    }
    return notes_card;
}

QWidget* SquadFeed::build_note_row(QWidget* parent, const json& note, bool grouped, int gap,
                                   const std::vector<std::string>& online_names) {
    const long long id = json_integer(note, "id");
    const std::string author = json_string(note, "author_display_name");
    const bool deleted = note.value("deleted", false) == true;
    QWidget* outer = transparent_box(parent, true, 0);
    outer->setObjectName("squad_note");
    outer->setProperty("note_id", QVariant::fromValue(id));
    box(outer)->setContentsMargins(0, scaled(gap), 0, 0);
    QWidget* row = transparent_box(outer, false, 6);
    box(outer)->addWidget(row);
    if (grouped) {
        auto* gutter = new QWidget(row);
        gutter->setFixedSize(scaled(28), scaled(28));
        gutter->setAttribute(Qt::WA_TranslucentBackground);
        box(row)->addWidget(gutter, 0, Qt::AlignTop);
    } else {
        box(row)->addWidget(avatar(row, author), 0, Qt::AlignTop);
    }
    QWidget* body = transparent_box(row, true, 3);
    box(row)->addWidget(body, 1);
    QBoxLayout* b = box(body);
    if (!grouped)
        b->addWidget(author_line(body, author, !online_names.empty()));
    if (note.contains("reply_to_note_id") && !note["reply_to_note_id"].is_null() &&
        !json_string(note, "reply_preview").empty()) {
        FocusedFrame* quote = card(body, ANSWER_BG, 4, ANSWER_BG, true, 6);
        quote->setObjectName("squad_reply_quote");
        const std::string replied = json_string(note, "reply_author_display_name", "Unknown");
        box(quote)->addWidget(squad_label(
            quote,
            QStringLiteral("\u21AA ") + shown_text(replied.empty() ? "Unknown" : replied, 64) +
                ": " + q(json_string(note, "reply_preview")),
            {9, false, true, c(TEXT_DIM), 220}));
        b->addWidget(quote);
    }
    const std::string text = json_string(note, "text");
    const bool editing = ctx_.compose->editing_note_id == id && !deleted;
    if (editing) {
        QWidget* editor = transparent_box(body, false, 6);
        auto* entry = new FocusedEntry(editor, {}, c(FOCUSED_PANEL), c(TEXT_MAIN), 6);
        entry->setObjectName("squad_edit_entry");
        entry->setFixedWidth(scaled(230));
        entry->setText(q(text));
        bind_focus_ring(entry);
        const QColor a = qcolor(accent());
        FocusedButton* save = squad_button(
            editor, QStringLiteral("Save"), [this, id, entry] { save_edit(id, entry->text()); },
            {44, 18, a, darker_by(a, 0.8), QColor("#100A20"), 5, 8, true, {}, true});
        save->setObjectName("squad_edit_save");
        FocusedButton* cancel = squad_button(
            editor, QStringLiteral("Cancel"),
            [this] {
                ctx_.compose->editing_note_id.reset();
                render();
            },
            {52, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 8, false, c(BORDER_SUBTLE), true});
        cancel->setObjectName("squad_edit_cancel");
        connect(entry, &QLineEdit::returnPressed, save,
                [this, id, entry] { save_edit(id, entry->text()); });
        box(editor)->addWidget(entry);
        box(editor)->addWidget(save);
        box(editor)->addWidget(cancel);
        box(editor)->addStretch(1);
        b->addWidget(editor);
    } else {
        QLabel* text_label = squad_label(
            body, q(text), {11, false, deleted, deleted ? c(TEXT_DIM) : c(TEXT_MAIN), 250});
        text_label->setObjectName("squad_note_body");
        b->addWidget(text_label);
        if (!deleted && note.contains("edited_at") && json_truthy(note["edited_at"])) {
            QLabel* edited =
                squad_label(body, QStringLiteral("(edited)"), {8, false, true, c(TEXT_DIM), 0});
            edited->setObjectName("squad_edited_mark");
            b->addWidget(edited);
        }
    }
    if (!deleted) {
        if (note.contains("attachment") && note["attachment"].is_object())
            b->addWidget(build_attachment(body, note["attachment"]));
        b->addWidget(
            build_reactions(body, id, note.contains("reactions") ? note["reactions"] : json()));
        b->addWidget(build_actions(body, note, is_mine(author)));
    }
    return outer;
}

QWidget* SquadFeed::build_attachment(QWidget* parent, const json& attachment) {
    FocusedFrame* frame = card(parent, FOCUSED_SHELL, 9, FOCUSED_LINE, true, 8, 4);
    frame->setObjectName("squad_attachment");
    const std::string kind = json_string(attachment, "kind");
    frame->setProperty("kind", QString::fromStdString(kind));
    QBoxLayout* l = box(frame);
    const QColor a = qcolor(accent());
    if (kind == "chat") {
        const std::string question = json_string(attachment, "question");
        if (!question.empty())
            l->addWidget(squad_label(frame, QStringLiteral("Q: ") + q(question),
                                     {9, false, true, c(TEXT_DIM), 225}));
        QLabel* answer = squad_label(frame, q(json_string(attachment, "answer")),
                                     {10, false, false, c(TEXT_MAIN), 225});
        answer->setObjectName("squad_attachment_answer");
        l->addWidget(answer);
    } else if (kind == "image" && !json_string(attachment, "image_b64").empty()) {
        std::string reason;
        if (const auto pixmap = decode_screenshot(json_string(attachment, "image_b64"), &reason)) {
            auto* image = new QLabel(frame);
            image->setObjectName("squad_attachment_image");
            image->setPixmap(*pixmap);
            image->setFixedSize(pixmap->size());
            l->addWidget(image);
        } else {
            std::printf("[WARNING] Could not render a shared squad screenshot: %s\n",
                        reason.c_str());
            std::fflush(stdout);
            QLabel* failed =
                squad_label(frame, QStringLiteral("\u26A0 Couldn't display this image."),
                            {9, false, false, c(TEXT_DIM), 0});
            failed->setObjectName("squad_image_error");
            l->addWidget(failed);
        }
    } else if (kind == "build") {
        const std::string title = json_string(attachment, "title");
        const std::string game = json_string(attachment, "game_name");
        l->addWidget(squad_label(frame, title.empty() ? QStringLiteral("Shared build") : q(title),
                                 {11, true, false, c(TEXT_MAIN), 225}));
        l->addWidget(squad_label(frame, game.empty() ? QStringLiteral("General") : q(game),
                                 {9, false, false, c(TEXT_DIM), 0}));
        l->addWidget(squad_label(frame,
                                 talent_tree_has_nodes(attachment)
                                     ? QStringLiteral("Interactive talent tree")
                                     : QStringLiteral("Saved loadout"),
                                 {9, true, false, a, 0}));
        const json entry = build_entry_from(attachment);
        FocusedButton* open =
            squad_button(frame, QStringLiteral("Open build"),
                         [this, entry] {
                             if (ctx_.open_saved_build)
                                 ctx_.open_saved_build(entry);
                         },
                         {94, 26, QColor("#352568"), a, c(TEXT_MAIN), 10, 9, true, {}, true});
        open->setObjectName("squad_open_build");
        open->setEnabled(static_cast<bool>(ctx_.open_saved_build));
        l->addWidget(open, 0, Qt::AlignLeft);
    }
    return frame;
}

QWidget* SquadFeed::build_reactions(QWidget* parent, long long note_id, const json& reactions) {
    QWidget* row = transparent_box(parent, false, 4);
    row->setObjectName("squad_reactions");
    const QColor a = qcolor(accent());
    if (reactions.is_array()) {
        for (const json& r : reactions) {
            const std::string emoji = json_string(r, "emoji");
            if (emoji.empty())
                continue;
            const bool mine = r.is_object() && r.value("reacted_by_me", false) == true;
            FocusedButton* b = squad_button(
                row, shown_text(emoji, 16) + " " + QString::number(json_integer(r, "count")),
                [this, note_id, emoji] { react(note_id, emoji); },
                mine ? ButtonStyle{0,
                                   20,
                                   a,
                                   darker_by(a, 0.8),
                                   QColor("#0B0B10"),
                                   8,
                                   9,
                                   false,
                                   {},
                                   false}
                     : ButtonStyle{0, 20, c(CARD_BG), c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, false,
                                   c(BORDER_SUBTLE), false});
            b->setObjectName("squad_reaction");
            b->setProperty("emoji", QString::fromStdString(emoji));
            b->setProperty("mine", mine);
            b->setMinimumWidth(scaled(34));
            box(row)->addWidget(b);
        }
    }
    if (ctx_.compose->reacting_note_id == note_id) {
        for (const std::string_view emoji : REACTION_PALETTE) {
            FocusedButton* b = squad_button(
                row, qstr(emoji), [this, note_id, e = std::string(emoji)] { react(note_id, e); },
                {24, 20, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 6, 10, false, {}, false});
            b->setObjectName("squad_palette_emoji");
            b->setProperty("emoji", qstr(emoji));
            box(row)->addWidget(b);
        }
    } else {
        FocusedButton* plus = squad_button(
            row, QStringLiteral("+"),
            [this, note_id] {
                ctx_.compose->reacting_note_id = note_id;
                render();
            },
            {20, 20, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 6, 9, false, c(BORDER_SUBTLE), false});
        plus->setObjectName("squad_add_reaction");
        box(row)->addWidget(plus);
    }
    box(row)->addStretch(1);
    return row;
}

QWidget* SquadFeed::build_actions(QWidget* parent, const json& note, bool mine) {
    const long long id = json_integer(note, "id");
    QWidget* holder = transparent_box(parent, true, 0);
    QWidget* actions = transparent_box(holder, false, 2);
    actions->setObjectName("squad_note_actions");
    const ButtonStyle small{0, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 9, false, {}, false};
    const auto add = [&](const QString& text, int width, const char* name,
                         std::function<void()> command) {
        ButtonStyle s = small;
        s.width = width;
        FocusedButton* b = squad_button(actions, text, std::move(command), s);
        b->setObjectName(name);
        box(actions)->addWidget(b);
        return b;
    };
    const std::string author = json_string(note, "author_display_name");
    const std::string preview = reply_preview(json_string(note, "text"));
    add(QStringLiteral("Reply"), 40, "squad_reply", [this, id, author, preview] {
        ctx_.compose->reply_target = SquadReplyTarget{id, author, preview};
        render();
    });
    QWidget* confirm = transparent_box(holder, false, 4);
    confirm->setObjectName("squad_delete_confirm");
    if (mine) {
        add(QStringLiteral("Edit"), 36, "squad_edit", [this, id] {
            ctx_.compose->editing_note_id = id;
            render();
        });
        add(QStringLiteral("Delete"), 44, "squad_delete",
            [actions = QPointer<QWidget>(actions), confirm = QPointer<QWidget>(confirm)] {
                if (actions && confirm) {
                    actions->hide();
                    confirm->show();
                }
            });
        box(confirm)->addWidget(squad_label(confirm, QStringLiteral("Delete this note?"),
                                            {9, false, false, QColor("#F87171"), 0}));
        FocusedButton* yes =
            squad_button(confirm, QStringLiteral("Yes"), [this, id] { delete_note(id); },
                         {32,
                          18,
                          QColor("#F87171"),
                          QColor("#D65C5C"),
                          QColor("#1A0A0A"),
                          5,
                          9,
                          true,
                          {},
                          true});
        yes->setObjectName("squad_delete_yes");
        FocusedButton* cancel =
            squad_button(confirm, QStringLiteral("Cancel"), [this] { render(); },
                         {0, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 9, false, {}, true});
        cancel->setObjectName("squad_delete_cancel");
        box(confirm)->addWidget(yes);
        box(confirm)->addWidget(cancel);
        box(confirm)->addStretch(1);
    }
    box(actions)->addStretch(1);
    box(holder)->addWidget(actions);
    box(holder)->addWidget(confirm);
    confirm->hide();
    return holder;
}

QWidget* SquadFeed::build_codex_row(QWidget* parent, const json& codex) {
    QWidget* row = transparent_box(parent, false, 6);
    row->setObjectName("squad_codex_row");
    std::string sharer = json_string(codex, "shared_by_display_name");
    if (sharer.empty())
        sharer = "Unknown";
    box(row)->addWidget(avatar(row, sharer), 0, Qt::AlignTop);
    QWidget* body = transparent_box(row, true, 3);
    box(row)->addWidget(body, 1);
    box(body)->addWidget(author_line(body, sharer, false));
    box(body)->addWidget(
        squad_label(body, QStringLiteral("shared a Codex"), {11, false, false, c(TEXT_MAIN), 0}));
    FocusedFrame* inner = card(body, CARD_BG, 14, BORDER_SUBTLE, false, 10, 8);
    QWidget* text = transparent_box(inner, true, 1);
    const std::string game = json_string(codex, "game_name");
    QLabel* title = squad_label(text, game.empty() ? QStringLiteral("Untitled Codex") : q(game),
                                {10, true, false, c(TEXT_MAIN), 200});
    title->setObjectName("squad_codex_title");
    box(text)->addWidget(title);
    box(text)->addWidget(
        squad_label(text,
                    q(std::to_string(json_integer(codex, "written_count")) + "/" +
                      std::to_string(json_integer(codex, "page_count")) + " pages written"),
                    {8, false, false, c(TEXT_DIM), 0}));
    box(inner)->addWidget(text, 1);
    const QColor a = qcolor(accent());
    auto* import = squad_button(inner, QStringLiteral("Import"), {},
                                {58, 24, QColor("#352568"), a, c(TEXT_MAIN), 8, 9, true, {}, true});
    import->setObjectName("squad_codex_import");
    import->set_command(
        [this, codex, b = QPointer<FocusedButton>(import)] { import_codex(codex, b);
});
box(inner)->addWidget(import, 0, Qt::AlignVCenter);
box(body)->addWidget(inner);
return row;
}  // namespace corvale

QWidget* SquadFeed::build_composer(QWidget* parent) {
    FocusedFrame* composer = glass_card(parent, true, 11);
    composer->setObjectName("squad_composer");
    auto* l = new QHBoxLayout(composer);
    l->setContentsMargins(scaled(8), scaled(6), scaled(8), scaled(6));
    l->setSpacing(scaled(8));
    const QString game = notes_game_.empty() ? QStringLiteral("this game") : q(notes_game_);
    auto* entry = new FocusedEntry(composer, QStringLiteral("Message about ") + game + "...",
                                   QColor(Qt::transparent), c(TEXT_MAIN), 8);
    set_outline(entry, 0, QColor(Qt::transparent));
    entry->setObjectName("squad_composer_entry");
    entry->setMinimumWidth(scaled(220));
    entry->setFixedHeight(scaled(32));
    entry->setFont(scaled_font("Segoe UI", 11));
    bind_focus_ring(entry);
    const QColor a = qcolor(accent());
    FocusedButton* send =
        squad_button(composer, QStringLiteral("Send"), [this, entry] { send_note(entry->text()); },
                     {64, 32, a, darker_by(a, 0.8), QColor("#100A20"), 8, 11, true, {}, true});
    send->setObjectName("squad_send");
    connect(entry, &QLineEdit::returnPressed, send, [this, entry] { send_note(entry->text()); });
    l->addWidget(entry, 1);
    l->addWidget(send);
    return composer;
}

QWidget* SquadFeed::build_share_row(QWidget* parent) {
    QWidget* row = transparent_box(parent, false, 8);
    const bool has_turn = ctx_.last_turn && ctx_.last_turn().has_value();
    FocusedButton* answer =
        squad_button(row, QStringLiteral("Share answer"), [this] { share_answer(); },
                     {154, 32, QColor("#271B4B"), c(FOCUSED_ACTIVE_HOVER),
                      has_turn ? c(TEXT_MAIN) : c(TEXT_DIM), 8, 11, true, c(BORDER_SUBTLE), true});
    answer->setObjectName("squad_share_answer");
    answer->setEnabled(has_turn);
    FocusedButton* shot = squad_button(row, QStringLiteral("\U0001F4F7 Share screenshot"),
                                       [this] { share_screenshot(); },
                                       {160, 32, QColor("#271B4B"), c(FOCUSED_ACTIVE_HOVER),
                                        c(TEXT_MAIN), 8, 11, true, c(BORDER_SUBTLE), true});
    shot->setObjectName("squad_share_screenshot");
    box(row)->addWidget(answer);
    box(row)->addWidget(shot);
    box(row)->addStretch(1);
    return row;
}

void SquadFeed::action_failed(const std::string& error, bool refresh_after) {
    const QString message = QStringLiteral("Error: ") + q(error);
    if (refresh_after) {
        // The rebuild clears the status line; the message is shown again once it is done, so
        // the refresh does not erase it.
        pending_error_ = message;
        render();
        return;
    }
    set_status(message);
}

void SquadFeed::send_note(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    const auto id = selected_id();
    if (text.empty() || !id)
        return;
    std::optional<long long> reply;
    if (ctx_.compose->reply_target)
        reply = ctx_.compose->reply_target->id;
    run_then(
        this, "squad-send",
        [api = ctx_.api, id = *id, text, game = notes_game_, reply] {
            return SquadClient(api).add_note(id, text, game, reply);
        },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok()) {
                self.action_failed(*result.error, false);
                return;
            }
            self.ctx_.compose->reply_target.reset();
            self.render();
        });
}

void SquadFeed::react(long long note_id, const std::string& emoji) {
    const auto id = selected_id();
    if (!id)
        return;
    run_then(
        this, "squad-react",
        [api = ctx_.api, id = *id, note_id, emoji] {
            return SquadClient(api).react_to_note(id, note_id, emoji);
        },
        [](SquadFeed& self, SquadResult result) {
            self.ctx_.compose->reacting_note_id.reset();
            if (!result.ok())
                self.action_failed(*result.error, true);
            else
                self.render();
        });
}

void SquadFeed::save_edit(long long note_id, const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    const auto id = selected_id();
    if (text.empty() || !id)
        return;
    run_then(
        this, "squad-edit",
        [api = ctx_.api, id = *id, note_id, text] {
            return SquadClient(api).edit_note(id, note_id, text);
        },
        [](SquadFeed& self, SquadResult result) {
            self.ctx_.compose->editing_note_id.reset();
            if (!result.ok())
                self.action_failed(*result.error, true);
            else
                self.render();
        });
}

void SquadFeed::delete_note(long long note_id) {
    const auto id = selected_id();
    if (!id)
        return;
    run_then(
        this, "squad-delete",
        [api = ctx_.api, id = *id, note_id] { return SquadClient(api).delete_note(id, note_id); },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok())
                self.action_failed(*result.error, true);
            else
                self.render();
        });
}

void SquadFeed::share_answer() {
    const auto id = selected_id();
    const std::optional<json> turn = ctx_.last_turn ? ctx_.last_turn() : std::nullopt;
    if (!id || !turn)
        return;
    const std::string question = json_string(*turn, "question");
    json sources = json::array();
    if (turn->contains("sources") && (*turn)["sources"].is_array())
        for (const json& s : (*turn)["sources"]) {
            // Sources travel as triples or as objects; both become objects.
            if (s.is_array())
                sources.push_back({{"title", s.size() > 0 && s[0].is_string() ? s[0] : json("")},
                                   {"age", s.size() > 1 && s[1].is_string() ? s[1] : json("")},
                                   {"url", s.size() > 2 && s[2].is_string() ? s[2] : json("")}});
            else if (s.is_object())
                sources.push_back({{"title", json_string(s, "title")},
                                   {"age", json_string(s, "age")},
                                   {"url", json_string(s, "url")}});
        }
    const json attachment = {{"kind", "chat"},
                             {"question", question},
                             {"answer", json_string(*turn, "answer")},
                             {"sources", sources}};
    const std::string text = "Shared: " + QString::fromStdString(question).left(80).toStdString();
    run_then(
        this, "squad-share-answer",
        [api = ctx_.api, id = *id, text, game = notes_game_, attachment] {
            return SquadClient(api).add_note(id, text, game, std::nullopt, attachment);
        },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok())
                self.action_failed(*result.error, false);
            else
                self.render();
        });
}

void SquadFeed::share_screenshot() {
    const auto id = selected_id();
    if (!id)
        return;
    SquadScreenshotCapture capture =
        ctx_.screenshot_capture ? ctx_.screenshot_capture() : SquadScreenshotCapture();
    struct Outcome {
        bool captured = false;
        SquadResult result;
    };
    run_then(
        this, "squad-share-screenshot",
        [api = ctx_.api, id = *id, game = notes_game_, capture] {
            Outcome out;
            const std::optional<std::string> image = capture ? capture() : std::nullopt;
            if (!image || image->empty())
                return out;
            out.captured = true;
            out.result = SquadClient(api).add_note(id, "Shared a screenshot", game, std::nullopt,
                                                   json{{"kind", "image"}, {"image_b64", *image}});
            return out;
        },
        [](SquadFeed& self, Outcome out) {
            if (!out.captured)
                self.set_status(QStringLiteral("Couldn't capture a screenshot."));
            else if (!out.result.ok())
                self.action_failed(*out.result.error, false);
            else
                self.render();
        });
}

void SquadFeed::create_squad(const QString& typed) {
    std::string name = typed.trimmed().toStdString();
    if (name.empty())
        name = "My Squad";
    run_then(
        this, "squad-create",
        [api = ctx_.api, name] { return SquadClient(api).create_squad(name); },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok()) {
                self.action_failed(*result.error, false);
                return;
            }
            if (result.data && result.data->is_object() && result.data->contains("id"))
                self.ctx_.state->selected_squad_id =
                    squad_id_text(json_integer(*result.data, "id"));
            self.ctx_.compose->add_form_open = false;
            self.render();
        });
}

void SquadFeed::join_squad(const QString& typed) {
    const std::string code = typed.trimmed().toStdString();
    run_then(
        this, "squad-join", [api = ctx_.api, code] { return SquadClient(api).join_squad(code); },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok()) {
                self.action_failed(*result.error, false);
                return;
            }
            if (result.data && result.data->is_object() && result.data->contains("id"))
                self.ctx_.state->selected_squad_id =
                    squad_id_text(json_integer(*result.data, "id"));
            self.ctx_.compose->add_form_open = false;
            self.render();
        });
}

void SquadFeed::leave_squad() {
    const auto id = selected_id();
    if (!id)
        return;
    run_then(
        this, "squad-leave",
        [api = ctx_.api, id = *id] { return SquadClient(api).leave_squad(id); },
        [](SquadFeed& self, SquadResult) {
            self.ctx_.state->selected_squad_id.reset();
            self.render();
        });
}

void SquadFeed::import_codex(const json& codex, QPointer<FocusedButton> button) {
    const auto id = selected_id();
    if (!id || !button)
        return;
    const std::string game = json_string(codex, "game_name");
    if (const auto local = codex::load_wiki(game, codex_dir()); local && local->contains("pages") &&
                                                                (*local)["pages"].is_array() &&
                                                                !(*local)["pages"].empty()) {
        if (ctx_.ask_confirmation &&
            !ctx_.ask_confirmation(QStringLiteral("Replace local Codex?"),
                                   QStringLiteral("You already have a local Codex for ") + q(game) +
                                       ". Replace it with the squad copy?"))
            return;
    }
    if (!button)
        return;
    button->setEnabled(false);
    button->setText(QStringLiteral("\u2026"));
    const long long codex_id = json_integer(codex, "id");
    run_then(
        this, "squad-codex-import",
        [api = ctx_.api, id = *id, codex_id] {
            ApiContext ctx = api;
            return codex::get_squad_codex(id, codex_id, ctx);
        },
        [button, game](SquadFeed& self, codex::CodexShareResult result) {
            if (!button)
                return;
            const json* wiki = result.ok() && result.data && result.data->is_object() &&
                                       result.data->contains("wiki") &&
                                       (*result.data)["wiki"].is_object()
                                   ? &(*result.data)["wiki"]
                                   : nullptr;
            if (wiki == nullptr) {
                button->setText(QStringLiteral("Import"));
                button->setEnabled(true);
                self.set_status(QStringLiteral("Error: ") +
                                q(result.error.value_or("The shared Codex had no wiki.")));
                return;
            }
            json imported = *wiki;
            // The store names the file after the wiki's game (a slug, so it stays in the
            // Codex folder); a copy without one is kept under the name it was listed with.
            if (json_string(imported, "game").empty())
                imported["game"] = game;
            codex::save_wiki(imported, self.codex_dir());
            if (self.ctx_.invalidate_codex_page)
                self.ctx_.invalidate_codex_page();
            button->setText(QStringLiteral("Open"));
            button->setEnabled(true);
            button->set_command([&self, imported] { self.open_codex(imported); });
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(QStringLiteral("Imported ") + q(game) + " Codex.");
        });
}

void SquadFeed::open_codex(const json& wiki) {
    codex::ReaderOptions options;
    options.accent = accent();
    options.context.codex_dir = codex_dir();
    codex::open_reader(ctx_.reader_parent ? ctx_.reader_parent() : nullptr, wiki,
                       std::move(options));
}

void SquadFeed::heartbeat() {
    if (content_ == nullptr)
        return;
    const auto id = selected_id();
    if (content_->isVisible() && id) {
        spawn_worker("squad-heartbeat", [api = ctx_.api, id = *id] {
            (void)SquadClient(api).send_presence_heartbeat(id);
        });
    }
    ++heartbeat_ticks_;
    heartbeat_.start(ctx_.heartbeat_interval_ms);
}

std::function<void()> _build_squad_section(QWidget* parent, SquadFeedContext context,
                                           bool show_heading) {
    auto* feed = new SquadFeed(parent, std::move(context), show_heading);
    auto* layout = qobject_cast<QBoxLayout*>(parent->layout());
    if (layout == nullptr)
        layout = new QVBoxLayout(parent);
    layout->addWidget(feed);
    feed->render();
    return [guard = QPointer<SquadFeed>(feed)] {
        if (guard)
            guard->render();
    };
}

}  // namespace corvale
