#pragma once
// The Linked Accounts tab: Battle.net through a browser login the backend prepares, Riot by
// Riot ID and region. Every call runs on a worker; results land only while the tab exists.

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "core/services/auth_session.h"

namespace corvale {

class FocusedButton;
class FocusedEntry;

struct LinkedAccountsContext {
    std::function<ApiContext()> api;
    std::function<void(const std::string&)> open_url;
    std::function<std::string()> accent;
};

class LinkedAccountsTab : public QWidget {
  public:
    LinkedAccountsTab(QWidget* parent, LinkedAccountsContext context);

    void _render_battlenet();
    void _render_riot();
    void _connect_battlenet();
    void _connect_riot();

    QLabel* battlenet_status() const { return bnet_status_; }
    QLabel* riot_status() const { return riot_status_; }
    QWidget* battlenet_row() const { return bnet_row_; }
    QWidget* riot_row() const { return riot_row_; }
    FocusedEntry* riot_name() const { return riot_name_; }
    FocusedEntry* riot_tag() const { return riot_tag_; }
    QComboBox* riot_region() const { return riot_region_; }
    // The button of a row by its text, or null.
    FocusedButton* button(QWidget* row, const QString& text) const;

  private:
    void show_battlenet(const ServiceResult& status);
    void show_riot(const ServiceResult& status);

    LinkedAccountsContext ctx_;
    QLabel* bnet_status_ = nullptr;
    QWidget* bnet_row_ = nullptr;
    QLabel* riot_status_ = nullptr;
    QWidget* riot_row_ = nullptr;
    FocusedEntry* riot_name_ = nullptr;
    FocusedEntry* riot_tag_ = nullptr;
    QComboBox* riot_region_ = nullptr;
    // Typed values survive a failed connect (the row is rebuilt only on success).
    QString typed_name_;
    QString typed_tag_;
    int typed_region_ = 0;
};

}  // namespace corvale
