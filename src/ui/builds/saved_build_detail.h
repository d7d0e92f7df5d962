#pragma once
// The detail page of one saved build, an auxiliary view of the workspace: header, tags, the
// talent tree or the equipment sheet of the loadout (else the answer text), and the actions.
// In edit mode the header holds title and description entries and the items become entries.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/config.h"
#include "ui/components/focused_widgets.h"
#include "ui/diagrams/talent_tree.h"

namespace corvale {

class ExpandedWorkspace;
class SavedBuildsLibrary;

class SavedBuildDetail : public QWidget {
  public:
    SavedBuildDetail(QWidget* frame, ExpandedWorkspace& workspace, SavedBuildsLibrary& library,
                     json entry, bool editing, std::function<void()> done);

    // "Save changes".
    void save_inline_changes();

    const json& entry() const { return entry_; }
    bool editing() const { return editing_; }
    QLineEdit* title_entry() const { return title_entry_; }
    QLineEdit* description_entry() const { return description_entry_; }
    // The item entries in edit mode, with their slot keys.
    const std::vector<std::pair<std::string, QPointer<QLineEdit>>>& item_entries() const {
        return item_entries_;
    }
    QLabel* preview_label() const { return preview_.data(); }
    QWidget* items_column() const { return items_; }
    TalentTreeCanvas* talent_tree() const { return tree_.data(); }
    QWidget* answer_box() const { return answer_box_; }
    FocusedButton* button(const QString& text) const;

  private:
    void build_body(QWidget* content);
    void build_equipment_sheet(QWidget* content, const json& loadout);
    void fetch_preview(const std::string& template_id);

    ExpandedWorkspace& workspace_;
    SavedBuildsLibrary& library_;
    json entry_;
    bool editing_;
    std::function<void()> done_;
    QLineEdit* title_entry_ = nullptr;
    QLineEdit* description_entry_ = nullptr;
    std::vector<std::pair<std::string, QPointer<QLineEdit>>> item_entries_;
    QPointer<QLabel> preview_;
    QWidget* items_ = nullptr;
    QPointer<TalentTreeCanvas> tree_;
    QWidget* answer_box_ = nullptr;
    std::vector<FocusedButton*> buttons_;
};

}  // namespace corvale
