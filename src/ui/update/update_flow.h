#pragma once
// The update flow of the running program: the periodic manifest check, the update dialog and
// the self-update that downloads, checks and starts the release installer.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/app/dispatch.h"

class QLabel;
class QHBoxLayout;

namespace corvale {

class FocusedButton;

inline constexpr int UPDATE_CHECK_INTERVAL_MS = 300000;
inline constexpr int UPDATE_SHUTDOWN_DELAY_MS = 250;
inline constexpr int UPDATE_DIALOG_BASE_WIDTH = 420;
inline constexpr int UPDATE_DIALOG_BASE_HEIGHT = 238;
inline const std::vector<std::string> INSTALLER_ARGUMENTS{"/VERYSILENT", "/SUPPRESSMSGBOXES",
                                                          "/NORESTART", "/FORCECLOSEAPPLICATIONS"};

struct UpdateContext {
    std::string website_url;
    // The manifest check (check_for_update); runs on a worker.
    std::function<std::optional<json>()> check;
    // Read on the main thread when the dialog is made.
    std::function<json()> font_size;
    std::function<std::string()> accent;
    // The window the dialog is tied to (expanded, else compact), or null.
    std::function<QWidget*()> owner_window;
    // True when this program was put in place by the release installer.
    std::function<bool()> is_installed_build;
    // Opens a web page with the player's preferred browser (main thread).
    std::function<void(const std::string&)> open_url;
    std::filesystem::path download_folder;  // the system's temporary folder
    // Starts the downloaded installer without waiting for it; the error text when it cannot.
    std::function<std::optional<std::string>(const std::filesystem::path&,
                                             const std::vector<std::string>&)>
        start_installer;
    std::function<void()> shutdown_for_update;
    long download_timeout_s = 60;
    // The main loop the flow posts to and times with; the program's own when empty.
    std::shared_ptr<const Dispatcher> main_loop;
};

// The dialog window; its parts are reachable for the flow and for tests.
class UpdateDialog : public QWidget {
  public:
    UpdateDialog(QWidget* owner, const std::string& version, const json& font_size,
                 const std::string& accent);

    QLabel* status_label() const { return status_; }
    QHBoxLayout* button_row() const { return row_; }
    FocusedButton* button(const QString& text) const;
    const std::string& accent() const { return accent_; }

    // Clears the row and shows `text` in the status line.
    void show_status(const QString& text);
    void set_buttons(FocusedButton* left, FocusedButton* right);
    void clear_buttons();

  private:
    QLabel* status_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::string accent_;
};

class UpdateFlow : public QObject {
    Q_OBJECT

  public:
    explicit UpdateFlow(UpdateContext context);
    ~UpdateFlow() override;

    // Schedules the next check in UPDATE_CHECK_INTERVAL_MS, then checks on a worker.
    void _check_for_app_update();
    // Opens the dialog unless it was ignored in this run or one is open (main thread).
    void _show_update_dialog(const std::string& version, std::optional<std::string> digest,
                             std::optional<std::uint64_t> size = std::nullopt);
    // The download, its checks and the installer's start, on a worker; every change to the
    // dialog goes back to the main loop.
    void _perform_self_update(QPointer<UpdateDialog> dialog, std::optional<std::string> digest,
                              std::optional<std::uint64_t> size);

    UpdateDialog* dialog() const { return dialog_.data(); }
    bool ignored_for_this_run() const { return ignored_; }

  private:
    void start_update(const std::optional<std::string>& digest,
                      const std::optional<std::uint64_t>& size);
    void show_failure(const std::optional<std::string>& digest,
                      const std::optional<std::uint64_t>& size);

    UpdateContext ctx_;
    OwnerLink<UpdateFlow> self_;
    bool ignored_ = false;
    QPointer<UpdateDialog> dialog_;
    int attempt_ = 0;  // the download whose results the dialog shows
};

}  // namespace corvale
