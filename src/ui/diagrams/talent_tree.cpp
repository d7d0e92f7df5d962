/*
 * Shows a talent tree that can be dragged, zoomed and clicked, with a detail panel that opens
 * under it. TalentTreeCanvas owns the document, the zoom, the selection and the computed layout,
 * while TalentTreeView paints that layout and turns mouse events into calls on its owner. A change
 * of zoom, width or node state goes through draw(), which computes the layout again, corrects the
 * scroll position and asks for a repaint. Layout positions are in canvas coordinates, and a point
 * in the view becomes one of those by adding the scroll offset.
 */
#include "ui/diagrams/talent_tree.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/components/focused_tokens.h"

namespace corvale {

namespace tt = talent_tree;

namespace {

// Sizes can come from a zoomed layout, and Qt rejects a point size of 0 or less, so 1 is the
// floor.
QFont tree_font(int size, bool bold) {
    QFont f(QString::fromLatin1(tt::FONT_FAMILY));
    f.setPointSize(std::max(1, size));
    f.setBold(bold);
    return f;
}

FocusedButton* control_button(QWidget* parent, const QString& text, int width,
                              std::function<void()> command) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    b->setFixedSize(width, 28);
    b->set_radius(10);
    b->set_colors(qcolor(ANSWER_BG), qcolor(BORDER_SUBTLE), qcolor(TEXT_MAIN));
    set_outline(b, 1, qcolor(BORDER_SUBTLE));
    b->setFont(tree_font(11, true));
    return b;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Chooses the text and colour that tell the reader where the tree came from. Fields that are
// missing or of the wrong type count as an empty source and as not grounded, so a malformed
// document ends at the unverified warning.
TreeProvenance tree_provenance(const json& document) {
    const std::string source =
        document.is_object() && document.contains("source") && document["source"].is_string()
            ? document["source"].get<std::string>()
            : std::string();
    const bool grounded = document.is_object() && document.contains("grounded") &&
                          document["grounded"].is_boolean() && document["grounded"].get<bool>();
    if (source == "blizzard_api_personalized")
        return {"Purple = selected on your connected character • Dim = not selected",
                std::string(ACCENT_LIGHT)};
    if (source == "blizzard_api_recommendation")
        return {
            "Purple = choose this talent • Dim = not selected • Complete allocation validated "
            "against Blizzard's tree",
            std::string(ACCENT_LIGHT)};
    if (source == "blizzard_api_reference")
        return {
            "Reference tree only — no talents are being recommended because a complete "
            "allocation could not be validated",
            "#F5B759"};
    // rfind with position 0 is a starts-with test. It would also match the three exact names
    // above, so it has to come after them. `grounded` is looked at when no source name matched.
    if (source.rfind("blizzard_api", 0) == 0)
        return {"Backed by Blizzard's live World of Warcraft Game Data API", std::string(TEXT_DIM)};
    if (grounded)
        return {"✓ Backed by live search results", std::string(TEXT_DIM)};
    return {"⚠ Unverified - from general knowledge, not current sources. Names/details may be off.",
            "#F5B759"};
}

// Anything but a JSON object is replaced by an empty one, because _select and _toggle index tree_
// by key and that throws on arrays and plain values. Widths below 200 are raised to 200.
TalentTreeCanvas::TalentTreeCanvas(QWidget* master, json tree_data, int width,
                                   NodeCallback on_toggle, NodeCallback on_select,
                                   std::string accent_color)
    : QWidget(master),
      tree_(tree_data.is_object() ? std::move(tree_data) : json::object()),
      width_(std::max(200, width)),
      on_toggle_(std::move(on_toggle)),
      on_select_(std::move(on_select)),
      accent_(std::move(accent_color)) {
    setObjectName("talent_tree_canvas");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (tree_.contains("name") && tree_["name"].is_string() &&
        !tree_["name"].get<std::string>().empty()) {
        auto* name = new QLabel(q(tree_["name"].get<std::string>()), this);
        name->setFont(tree_font(11, true));
        set_label_color(name, qcolor(TEXT_MAIN));
        column->addWidget(name);
    }
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* hint = new QLabel(QStringLiteral("Grab and drag to move  ·  wheel to zoom"), controls);
    hint->setFont(tree_font(9, true));
    set_label_color(hint, qcolor(TEXT_DIM));
    row->addWidget(hint);
    row->addStretch(1);
    zoom_label_ = new QLabel(QStringLiteral("100%"), controls);
    zoom_label_->setObjectName("talent_tree_zoom");
    zoom_label_->setFixedWidth(42);
    zoom_label_->setFont(tree_font(9, false));
    set_label_color(zoom_label_, qcolor(TEXT_DIM));
    row->addWidget(zoom_label_);
    // The buttons zoom without a pointer position, so no point of the tree is held in place as it
    // is with the wheel.
    fit_ = control_button(controls, QStringLiteral("Fit"), 48, [this] { fit_to_width(); });
    plus_ = control_button(controls, QStringLiteral("+"), 34, [this] { _change_zoom(0.1); });
    minus_ = control_button(controls, QStringLiteral("−"), 34, [this] { _change_zoom(-0.1); });
    row->addWidget(fit_);
    row->addWidget(plus_);
    row->addWidget(minus_);
    column->addWidget(controls);

    // The host has a fixed height and no layout. place_detail divides it by hand between the tree
    // and the detail panel, so opening the panel does not push the caption or anything below it.
    host_ = new QWidget(this);
    host_->setFixedHeight(tt::TREE_VIEWPORT_HEIGHT);
    view_ = new TalentTreeView(this);
    // The view's constructor takes the canvas as both owner and parent, so it has to be moved into
    // the host afterwards.
    view_->setParent(host_);
    detail_ = new FocusedFrame(host_, qcolor(ANSWER_BG), 12, 1, qcolor(BORDER_SUBTLE));
    detail_->setObjectName("talent_detail_panel");
    auto* detail_column = new QVBoxLayout(detail_);
    detail_column->setContentsMargins(10, 8, 10, 8);
    auto* title_row = new QHBoxLayout();
    detail_title_ = new QLabel(detail_);
    detail_title_->setObjectName("talent_detail_title");
    detail_title_->setFont(tree_font(11, true));
    set_label_color(detail_title_, qcolor(TEXT_MAIN));
    title_row->addWidget(detail_title_, 1);
    auto* close =
        new FocusedButton(detail_, QStringLiteral("×"), [this] { _select(std::nullopt); });
    close->setObjectName("talent_detail_close");
    close->setFixedSize(28, 24);
    close->set_radius(8);
    close->set_colors(qcolor(ANSWER_BG), qcolor(BORDER_SUBTLE), qcolor(TEXT_MAIN));
    title_row->addWidget(close);
    detail_column->addLayout(title_row);
    detail_meta_ = new QLabel(detail_);
    detail_meta_->setFont(tree_font(9, false));
    set_label_color(detail_meta_, qcolor(TEXT_DIM));
    detail_column->addWidget(detail_meta_);
    detail_text_ = new QTextBrowser(detail_);
    detail_text_->setReadOnly(true);
    detail_text_->setFixedHeight(92);
    detail_text_->setFont(tree_font(10, false));
    detail_text_->setFrameStyle(0);
    detail_text_->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;").arg(q(std::string(TEXT_MAIN))));
    detail_column->addWidget(detail_text_);
    detail_->hide();
    column->addWidget(host_);

    caption_ = new QLabel(this);
    caption_->setObjectName("talent_tree_caption");
    caption_->setFont(tree_font(9, false));
    set_label_color(caption_, qcolor(TEXT_DIM));
    column->addWidget(caption_);
    setFixedWidth(width_);
    // The geometry comes before draw(), because clamping the scroll position needs the view's real
    // size. draw() also uses the zoom label, the caption and the view, so it runs once all of them
    // exist.
    place_detail(false);
    draw();
}

// Splits the host's fixed height. When shown, the panel sits at the bottom and the tree gets the
// rest less a 6-pixel gap: a height of 400 with a panel of 150 would leave the tree 244. The
// scroll position is not corrected here, so callers follow up with draw().
void TalentTreeCanvas::place_detail(bool shown) {
    const int full = tt::TREE_VIEWPORT_HEIGHT;
    if (shown) {
        const int top = full - tt::DETAIL_PANEL_HEIGHT;
        view_->setGeometry(0, 0, width_, std::max(0, top - 6));
        detail_->setGeometry(0, top, width_, tt::DETAIL_PANEL_HEIGHT);
        detail_->show();
        detail_->raise();
    } else {
        detail_->hide();
        view_->setGeometry(0, 0, width_, full);
    }
}

void TalentTreeCanvas::reveal_detail() {
    // In a scrolling column (the transcript, the saved build view) the panel at the bottom of
    // the viewport may lie below what is shown; bring it into view once it is laid out.
    QScrollArea* outer = nullptr;
    // Stops at the innermost scroll area around the canvas. If there is none, nothing needs to be
    // moved.
    for (QWidget* w = parentWidget(); w != nullptr && outer == nullptr; w = w->parentWidget())
        outer = qobject_cast<QScrollArea*>(w);
    if (outer == nullptr)
        return;
    QPointer<QScrollArea> area(outer);
    QPointer<QWidget> panel(detail_);
    // A delay of 0 runs this after the pending events, when the panel has its new geometry. The
    // scroll area or the panel could be gone or closed by then, hence the tests.
    QTimer::singleShot(0, this, [area, panel] {
        if (!area.isNull() && !panel.isNull() && panel->isVisible())
            area->ensureWidgetVisible(panel, 0, 6);
    });
}

// Keeps the horizontal position as a share of the content width and the vertical one in pixels. A
// scroll of 100 in content 400 wide is 0.25, so content of 800 scrolls to 200. The maximum with
// 1.0 prevents a division by zero while no layout has a width yet.
void TalentTreeCanvas::draw() {
    const double old_w = std::max(1.0, layout_.content_w);
    const double fraction = view_->scroll().x() / old_w;
    zoom_label_->setText(q(tt::zoom_label(zoom_)));
    layout_ = tt::layout(tree_, zoom_);
    // A tree without nodes gets content the size of the full viewport, which leaves nothing to
    // pan.
    if (!tt::has_nodes(tree_)) {
        layout_.content_w = width_;
        layout_.content_h = tt::TREE_VIEWPORT_HEIGHT;
        caption_->clear();
    } else {
        caption_->setText(q(tt::caption(tree_)));
    }
    // Must follow the new layout, because set_scroll clamps against the current content size.
    view_->set_scroll(QPointF(fraction * layout_.content_w, view_->scroll().y()));
    view_->update();
}

void TalentTreeCanvas::fit_to_width() {
    if (auto z = tt::fit_zoom(tree_, width_)) {
        zoom_ = *z;
        draw();
    }
}

// Changes of less than 8 pixels are ignored, so small resize steps do not cause a new layout. The
// comparison is with the last width applied, so small steps add up: from 500, a call with 505 does
// nothing and a later one with 509 takes effect.
void TalentTreeCanvas::set_width(int width) {
    width = std::max(200, width);
    if (std::abs(width - width_) < 8)
        return;
    width_ = width;
    setFixedWidth(width_);
    place_detail(selected_.has_value());
    draw();
}

// With a pointer, the canvas point under it stays under it. At scroll 100 and pointer 50 the point
// is 150; going from zoom 1.0 to 1.1 moves it to 165, so the scroll becomes 115. Near an edge
// set_scroll clamps the result and the point may shift. Nothing is redrawn when step_zoom returns
// the same zoom.
void TalentTreeCanvas::_change_zoom(double delta, std::optional<QPointF> pointer) {
    const double old_zoom = zoom_;
    const double next = tt::step_zoom(zoom_, delta);
    if (next == zoom_)
        return;
    // Read before draw(), which moves the scroll position itself.
    const QPointF before = view_->scroll();
    zoom_ = next;
    draw();
    if (pointer && std::isfinite(old_zoom) && old_zoom > 0) {
        const QPointF canvas_point = before + *pointer;
        view_->set_scroll(canvas_point * (zoom_ / old_zoom) - *pointer);
        view_->update();
    }
}

// Opens the detail panel for a node, or closes it for nullopt. An index past the end, or a
// document whose nodes are not an array, is treated as nullopt. Closing calls neither callback.
void TalentTreeCanvas::_select(std::optional<size_t> node) {
    json& nodes = tree_["nodes"];
    if (node && (!nodes.is_array() || *node >= nodes.size()))
        node.reset();
    selected_ = node;
    if (!node) {
        place_detail(false);
        draw();
        return;
    }
    const json& n = nodes[*node];
    const std::string name = tt::node_name(n);
    detail_title_->setText(q(name.empty() ? std::string("Talent") : name));
    detail_meta_->setText(q(tt::meta_line(n)));
    detail_text_->setPlainText(q(tt::description_text(n)));
    detail_text_->moveCursor(QTextCursor::Start);
    // The panel is laid out and scrolled into view when it opens. Moving from one node to another
    // just changes its text, so the outer column does not jump.
    if (detail_->isHidden()) {
        place_detail(true);
        reveal_detail();
    }
    detail_->raise();
    draw();
    // The selection callback runs first and receives the node as it was before the toggle. Without
    // a toggle callback, a click shows the details and leaves the node unchanged.
    if (on_select_)
        on_select_(nodes[*node]);
    if (on_toggle_)
        _toggle(*node);
}

// Changes the node inside tree_, so the stored document follows the user's choices. draw() is
// needed rather than a plain repaint because the taken state of the connecting lines is part of
// the layout. The callback then gets the changed node.
void TalentTreeCanvas::_toggle(size_t node) {
    json& nodes = tree_["nodes"];
    if (!nodes.is_array() || node >= nodes.size())
        return;
    tt::toggle(nodes[node]);
    draw();
    if (on_toggle_)
        on_toggle_(nodes[node]);
}

TalentTreeView::TalentTreeView(TalentTreeCanvas* owner) : QWidget(owner), owner_(owner) {
    setObjectName("talent_tree_view");
    setCursor(Qt::SizeAllCursor);
    // Promises Qt that each exposed pixel is painted here, so Qt does not erase the background
    // first. paintEvent keeps the promise by filling the exposed rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Limits the offset to what the content allows: content 1000 wide in a view of 600 scrolls from 0
// to 400, and content smaller than the view stays at 0. A NaN would pass through clamp unchanged,
// so values that are not finite become 0. It does not repaint; callers call update().
void TalentTreeView::set_scroll(QPointF s) {
    const tt::Layout& l = owner_->current_layout();
    const double max_x = std::max(0.0, l.content_w - width());
    const double max_y = std::max(0.0, l.content_h - height());
    const double x = std::isfinite(s.x()) ? std::clamp(s.x(), 0.0, max_x) : 0.0;
    const double y = std::isfinite(s.y()) ? std::clamp(s.y(), 0.0, max_y) : 0.0;
    scroll_ = QPointF(x, y);
}

void TalentTreeView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), qcolor(ANSWER_BG));
    p.setRenderHint(QPainter::Antialiasing, true);
    const tt::Layout& l = owner_->current_layout();
    const json& nodes = tt::nodes_of(owner_->tree());
    const QColor accent = qcolor(owner_->accent());
    // Everything in canvas coordinates; only what meets the exposed area is painted.
    p.translate(-scroll_);
    const QRectF visible = QRectF(event->rect()).translated(scroll_);
    const tt::Sizes& s = l.sizes;

    p.setFont(tree_font(s.heading, true));
    p.setPen(qcolor(TEXT_MAIN));
    for (const tt::Section& sec : l.sections) {
        const QRectF r(sec.x, s.row_gap, std::max(40.0, l.content_w - sec.x), s.header_h);
        if (r.intersects(visible))
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, q(sec.heading));
    }
    for (const tt::Line& line : l.lines) {
        // Normalized because a line may run up or to the left. The 2-pixel margin covers the pen's
        // width and gives a straight vertical or horizontal line an area, since an empty rectangle
        // intersects nothing.
        const QRectF box = QRectF(QPointF(line.x1, line.y1), QPointF(line.x2, line.y2))
                               .normalized()
                               .adjusted(-2, -2, 2, 2);
        if (!box.intersects(visible))
            continue;
        p.setPen(line.taken ? QPen(accent, 2) : QPen(qcolor(BORDER_SUBTLE), 1));
        p.drawLine(QPointF(line.x1, line.y1), QPointF(line.x2, line.y2));
    }
    const QFont name_bold = tree_font(s.font, true);
    const QFont name_plain = tree_font(s.font, false);
    const bool names = owner_->zoom() >= tt::NAME_ZOOM;
    // Counts the boxes that meet the exposed area, so a partial repaint can give a smaller number
    // than a full one.
    size_t painted = 0;
    for (const tt::NodeBox& box : l.boxes) {
        const QRectF r(box.rect.x, box.rect.y, box.rect.w, box.rect.h);
        if (!r.adjusted(-2, -2, 2, 2).intersects(visible))
            continue;
        ++painted;
        // box.node is an index into the document's node array, so the layout must come from this
        // same tree.
        const json& n = nodes[box.node];
        const bool taken = tt::is_taken(n);
        const bool selected = owner_->selected() == box.node;
        p.setBrush(taken ? accent : qcolor(ANSWER_BG));
        if (selected)
            p.setPen(QPen(qcolor(TEXT_MAIN), 3));
        else
            p.setPen(QPen(taken ? accent : qcolor(BORDER_SUBTLE), 1));
        p.drawRect(r);
        if (!names)
            continue;
        const QColor ink = taken ? QColor("#0B0B10") : qcolor(TEXT_DIM);
        const std::optional<std::string> rank = tt::_rank_label(n);
        p.setPen(ink);
        p.setFont(taken ? name_bold : name_plain);
        // With a rank the name moves up by 5 pixels to make room for it: in a box 40 high its
        // centre is at 15 instead of 20.
        const double centre_y = rank ? r.y() + (r.height() - 10) / 2 : r.center().y();
        const double wrap = std::max(1.0, r.width() - 12);
        // Twice as high as the node and centred on centre_y, so a long wrapped name spills over
        // equally above and below.
        const QRectF text_box(r.center().x() - wrap / 2, centre_y - r.height(), wrap,
                              r.height() * 2);
        p.drawText(text_box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                   q(tt::node_name(n)));
        if (rank) {
            p.setFont(name_plain);
            const QPointF corner(r.x() + r.width() - 5, r.y() + r.height() - 4);
            p.drawText(
                QRectF(corner.x() - r.width(), corner.y() - r.height(), r.width(), r.height()),
                Qt::AlignRight | Qt::AlignBottom, q(*rank));
        }
    }
    painted_ = painted;
}

// Remembers the pointer and the scroll position at the press. Both the drag and the click test on
// release are measured from here.
void TalentTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    panning_ = true;
    press_ = event->position();
    press_scroll_ = scroll_;
}

void TalentTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (!panning_)
        return;
    // Measured from the press and not from the last move, so clamping at an edge does not build up
    // an error. A press at x 200 with scroll 50, dragged to 170, scrolls to 80.
    set_scroll(press_scroll_ - (event->position() - press_));
    update();
}

void TalentTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !panning_)
        return;
    panning_ = false;
    const QPointF at = event->position();
    // A release too far from the press was a pan and selects nothing.
    if (!tt::is_click(press_.x(), press_.y(), at.x(), at.y()))
        return;
    // Uses the scroll position as it is now, since a small movement within a click may already
    // have shifted the tree. A click that hits no node leaves the selection alone.
    const QPointF canvas = at + scroll_;
    if (auto node = tt::hit(owner_->current_layout(), canvas.x(), canvas.y()))
        owner_->_select(*node);
}

void TalentTreeView::wheelEvent(QWheelEvent* event) {
    event->accept();  // never passed on to outer scroll areas
    // The sign sets the direction and the step is 0.1 however far the wheel turned. A purely
    // sideways scroll has 0 here and does nothing.
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return;
    owner_->_change_zoom(dy > 0 ? 0.1 : -0.1, event->position());
}

}  // namespace corvale
