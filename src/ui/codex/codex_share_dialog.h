#pragma once
// "Share to Squad": the user's squads, each with a Share button that sends the whole wiki.

#include <QDialog>
#include <QPointer>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"

class QLabel;
class QVBoxLayout;

namespace corvale::codex {

class CodexShareDialog final : public QDialog {
    Q_OBJECT

  public:
    // Starts fetching the squads; deletes itself when closed.
    CodexShareDialog(QWidget* owner, json wiki, ApiContext api, std::string accent,
                     const json& font_size);

  private:
    void show_squads(const json& squads);
    void share(long long squad_id, QWidget* row);

    json wiki_;
    ApiContext api_;
    std::string accent_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QLabel> loading_;
};

}  // namespace corvale::codex
