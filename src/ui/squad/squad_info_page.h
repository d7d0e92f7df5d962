#pragma once
// The squad management page: invite code, members, game note sections and, for the squad's
// creator, member removal, section changes and deleting the squad. Shown as an auxiliary view
// of the expanded workspace; every change is confirmed by refetching.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/squad/squad_feed_state.h"

class QLabel;
class QVBoxLayout;

namespace corvale {

class FocusedEntry;

struct SquadInfoContext {
    ApiContext api;
    SquadFeedState* state = nullptr;      // its selection is cleared when the squad is deleted
    std::function<std::string()> accent;  // empty: the theme accent
    std::function<void(const QString& text)> show_toast;
    // Empty confirms.
    std::function<bool(const QString& title, const QString& message)> ask_confirmation;
    // Builds the page header into `frame` and returns the content host (the workspace's page
    // scaffold); empty: a plain header of this page's own.
    std::function<QWidget*(QWidget* frame, const QString& kicker, const QString& title,
                           const QString& subtitle, const QString& action_text,
                           std::function<void()> action)>
        scaffold;
    std::function<void()> back;
    // Opens the page again with a fresh squad document, replacing this one.
    std::function<void(const json& squad)> reopen;
};

class SquadInfoPage : public QWidget {
  public:
    SquadInfoPage(QWidget* frame, json squad, SquadInfoContext context);

    QLabel* status_line() const { return status_; }
    const json& squad() const { return squad_; }
    // Called after each section load is shown (tests wait on it).
    std::function<void()> on_sections_loaded;

    void load_sections();

  private:
    struct Sections {
        std::optional<std::string> error;
        json rows = json::array();
    };
    void show_sections(Sections sections);
    void set_status(const QString& text, const QColor& color);
    void failed(const std::string& error);
    void remove_member(const json& member);
    void delete_section(const std::string& game);
    void leave_section(const std::string& game);
    void add_section();
    void delete_squad();
    void reopen_fresh();
    bool confirm(const QString& title, const QString& message);

    json squad_;
    SquadInfoContext ctx_;
    bool creator_ = false;
    long long id_ = 0;
    std::string name_;
    QLabel* status_ = nullptr;
    QWidget* section_rows_ = nullptr;
    QVBoxLayout* section_layout_ = nullptr;
    FocusedEntry* add_entry_ = nullptr;
};

}  // namespace corvale
