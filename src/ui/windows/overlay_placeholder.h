#pragma once
// Stand-in for the compact panel until it is built: a plain always-on-top window titled
// "Corvale" that Escape hides. Removed when the compact panel lands.

#include <QWidget>
#include <functional>

namespace corvale {

class OverlayPlaceholder : public QWidget {
  public:
    explicit OverlayPlaceholder(std::function<void()> on_escape);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> on_escape_;
};

}  // namespace corvale
