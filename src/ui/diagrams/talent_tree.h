#pragma once
// The interactive talent tree: a fixed-height viewport painted with QPainter (only the visible
// part), dragged to pan, zoomed with the wheel or buttons, and a detail panel for the clicked
// node.

#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/diagrams/talent_tree_layout.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

class TalentTreeView;

class TalentTreeCanvas : public QWidget {
    Q_OBJECT

  public:
    using NodeCallback = std::function<void(json& node)>;

    TalentTreeCanvas(QWidget* master, json tree_data, int width, NodeCallback on_toggle = {},
                     NodeCallback on_select = {}, std::string accent_color = std::string(ACCENT));

    void fit_to_width();
    void set_width(int width);
    void draw();

    // Zoom by a step; with a pointer position (view coordinates) the point under it stays put.
    void _change_zoom(double delta, std::optional<QPointF> pointer = std::nullopt);
    void _select(std::optional<size_t> node);
    void _toggle(size_t node);

    double zoom() const { return zoom_; }
    const json& tree() const { return tree_; }
    std::optional<size_t> selected() const { return selected_; }
    const talent_tree::Layout& current_layout() const { return layout_; }
    QString caption_text() const { return caption_->text(); }
    QString zoom_text() const { return zoom_label_->text(); }
    TalentTreeView* view() const { return view_; }
    QWidget* detail_panel() const { return detail_; }
    FocusedButton* zoom_out_button() const { return minus_; }
    FocusedButton* zoom_in_button() const { return plus_; }
    FocusedButton* fit_button() const { return fit_; }
    const std::string& accent() const { return accent_; }

  private:
    void place_detail(bool shown);
    void reveal_detail();

    json tree_;
    int width_;
    double zoom_ = 1.0;
    std::optional<size_t> selected_;
    NodeCallback on_toggle_, on_select_;
    std::string accent_;
    talent_tree::Layout layout_;

    QWidget* host_ = nullptr;
    TalentTreeView* view_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    FocusedButton* minus_ = nullptr;
    FocusedButton* plus_ = nullptr;
    FocusedButton* fit_ = nullptr;
    FocusedFrame* detail_ = nullptr;
    QLabel* detail_title_ = nullptr;
    QLabel* detail_meta_ = nullptr;
    QTextBrowser* detail_text_ = nullptr;
};

// The painted viewport: scroll offsets into the laid-out tree.
class TalentTreeView : public QWidget {
    Q_OBJECT

  public:
    explicit TalentTreeView(TalentTreeCanvas* owner);

    QPointF scroll() const { return scroll_; }
    void set_scroll(QPointF scroll);  // clamped to the scrollable area
    // Visible node boxes painted last time (a test and benchmark probe).
    size_t painted_nodes() const { return painted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    TalentTreeCanvas* owner_;
    QPointF scroll_{0, 0};
    bool panning_ = false;
    QPointF press_;
    QPointF press_scroll_;
    size_t painted_ = 0;
};

// The provenance line of a talent-tree document and its colour.
struct TreeProvenance {
    std::string text;
    std::string color;
};
TreeProvenance tree_provenance(const json& document);

}  // namespace corvale
