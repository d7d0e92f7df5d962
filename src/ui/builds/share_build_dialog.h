#pragma once
// "Share build to Squad": the player's squads, one "Share" each, which posts the build as a note
// with its attachment. On success the Squad page is pointed at that squad and game.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

struct ShareBuildContext {
    std::function<ApiContext()> api;
    std::string accent;
    // A share went through: select the squad and game, drop the cached Squad page.
    std::function<void(const std::string& squad_id, const std::string& game)> shared;
    std::function<void(const std::string&)> show_toast;
};

class ShareBuildDialog : public QDialog {
  public:
    ShareBuildDialog(QWidget* parent, const json& entry, const json& font_size,
                     ShareBuildContext context);

    // Shares into one squad (the row's "Share").
    void share_into(const json& squad_id, FocusedButton* button);

    bool squads_loaded() const { return loaded_; }
    QLabel* message() const { return message_.data(); }
    // The "Share" button of a squad by its name.
    FocusedButton* share_button(const std::string& squad_name) const;
    bool shared() const { return shared_; }

  private:
    void show_squads(bool ok, const json& data, const std::string& error);

    json attachment_;
    std::string title_;
    ShareBuildContext ctx_;
    QWidget* body_ = nullptr;
    QPointer<QLabel> message_;
    std::map<std::string, QPointer<FocusedButton>> buttons_;
    bool loaded_ = false;
    bool shared_ = false;
};

}  // namespace corvale
