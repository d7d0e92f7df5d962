#pragma once
// The product tour: a coach card docked in the bottom-right corner of the expanded workspace
// that walks through six steps, switching the workspace behind it to the page being described.
// Shown once per tour version; finishing and skipping both end it.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/app/config.h"

namespace corvale {

class FocusedButton;

inline constexpr int CURRENT_VERSION = 3;

struct TourStep {
    const char* badge;
    const char* title;
    const char* text;
    const char* page;  // the workspace page key, or "settings" for the auxiliary page
};
const std::vector<TourStep>& product_tour_steps();

// `product_tour_version` as a whole number; missing, empty or unreadable is 0.
int product_tour_version(const json& settings);

class ProductTour : public QWidget {
  public:
    ProductTour(QWidget* parent, const std::string& accent, std::function<void(int)> on_step,
                std::function<void()> on_finished);

    void show_step(int index);
    void next();
    void back();
    void skip();
    int step() const { return step_; }

    QLabel* badge_label() const { return badge_; }
    QLabel* title_label() const { return title_; }
    QLabel* text_label() const { return text_; }
    QLabel* progress_label() const { return progress_; }
    FocusedButton* back_button() const { return back_; }
    FocusedButton* next_button() const { return next_; }
    FocusedButton* skip_button() const { return skip_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    void end();

    std::function<void(int)> on_step_;
    std::function<void()> on_finished_;
    int step_ = 0;
    bool ended_ = false;
    QLabel* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* progress_ = nullptr;
    FocusedButton* back_ = nullptr;
    FocusedButton* next_ = nullptr;
    FocusedButton* skip_ = nullptr;
};

namespace product_tour {
// Places the coach card in `parent` and shows step 1.
ProductTour* show(QWidget* parent, const std::string& accent, std::function<void(int)> on_step,
                  std::function<void()> on_finished);
}  // namespace product_tour

// What starting the tour needs of the program.
struct ProductTourHost {
    std::function<json&()> settings;
    std::function<void()> save_settings;
    std::function<std::string()> accent;
    // Shows the expanded workspace and returns the column the card docks in.
    std::function<QWidget*()> show_workspace;
    std::function<void(const std::string& page)> switch_page;
    std::function<bool()> settings_open;
    std::function<void()> toggle_settings;
    std::function<void()> offer_onboarding;
};

// Starts the tour when it is due, else offers the onboarding at once. Returns the card.
ProductTour* _start_product_tour(const ProductTourHost& host);

}  // namespace corvale
