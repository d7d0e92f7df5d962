#pragma once
// The library list: heading and guidance card, then the builds grouped by game in folding
// groups. The store is read on a worker; rows of a folded group are made when it first opens.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

class SavedBuildsLibrary;

class SavedBuildsList : public QWidget {
  public:
    SavedBuildsList(QWidget* parent, SavedBuildsLibrary& library, bool show_heading);

    // Reads the store again and rebuilds the groups.
    void refresh();
    // Flips a group's remembered state and shows or hides its rows.
    void toggle_group(const std::string& name);

    std::uint64_t loaded() const { return loaded_; }
    FocusedButton* group_toggle(const std::string& name) const;
    QWidget* group_rows(const std::string& name) const;
    std::vector<std::string> group_order() const { return order_; }
    QWidget* groups_host() const { return shown_; }
    FocusedButton* open_chat_button() const { return open_chat_; }
    // Called on the main loop after each list is shown.
    std::function<void()> on_loaded;

  private:
    struct Group {
        QPointer<FocusedButton> toggle;
        QPointer<QWidget> rows;
        std::vector<json> entries;
        bool rows_built = false;
    };
    void show_entries(const json& entries);
    void build_rows(Group& group);
    QWidget* build_row(QWidget* parent, const json& entry);

    SavedBuildsLibrary& library_;
    QPointer<QWidget> shown_;
    FocusedButton* open_chat_ = nullptr;
    std::map<std::string, Group> groups_;
    std::vector<std::string> order_;
    std::uint64_t generation_ = 0;
    std::uint64_t loaded_ = 0;
};

}  // namespace corvale
