/*
 * Shows one game's wiki as a readable page beside a sidebar of its pages. render turns a page's
 * JSON into a text document and refills the list of link actions; a click comes back through
 * follow as an index into that list. Edits and the results of background writing go into wiki_
 * first, then changed merges them into the stored wiki. The sidebar is not updated in place:
 * rebuild_sidebar makes a new one from wiki_ and the current state. Narration callbacks only queue
 * events under a lock, and a repeating timer takes them out and updates the widgets.
 */
#include "ui/codex/codex_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/app/settings_store.h"
#include "core/codex/codex_client.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "core/codex/wiki_update.h"
#include "core/services/auth_session.h"
#include "platform/browser_choice.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale::codex {

namespace {

// The link preference as it is now (the reader has no settings record of its own).
std::string preferred_browser_setting() {
    const json settings = load_settings();
    const auto found = settings.find("preferred_browser");
    // A missing key and a value that is not a string both give "System default".
    return found != settings.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string("System default");
}

constexpr const char* SERIF = "Georgia";
constexpr const char* SANS = "Segoe UI";
// Unscaled widths for render_rule. The cap is part of the rule's width, so the thin line gets 520
// - 44 = 476.
constexpr int RULE_WIDTH = 520;
constexpr int CAP_WIDTH = 44;

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string s(const QString& text) {
    return text.toStdString();
}

// The size is read back from scaled_font, so text styled by a style sheet is scaled like text that
// is given the font directly.
QString css_font(const char* family, double points, bool bold = false, bool italic = false,
                 bool underline = false) {
    const QFont f = scaled_font(family, points, bold);
    return QString(
               "font-family:'%1'; font-size:%2pt; font-weight:%3; font-style:%4; "
               "text-decoration:%5;")
        .arg(family)
        .arg(f.pointSizeF())
        .arg(bold ? "bold" : "normal")
        .arg(italic ? "italic" : "normal")
        .arg(underline ? "underline" : "none");
}

// A label styled by colour and font, optionally clickable.
class ClickLabel final : public QLabel {
  public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> on_click = {})
        : QLabel(text, parent), on_click_(std::move(on_click)) {
        if (on_click_)
            setCursor(Qt::PointingHandCursor);
    }

  protected:
    // A click counts when the left button is released inside the label; dragging off the label
    // first cancels it. Nothing may touch the label's members after the call, because it may be
    // gone by then.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (on_click_ && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            auto click = on_click_;  // the click may rebuild (and delete) this label
            click();
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> on_click_;
};

// Gives bare declarations without a selector: a label can take them as they are, while a button's
// style wraps them in its own rule.
QString tag_style(const QString& colour, const char* family, double points, bool bold = false,
                  bool italic = false, bool underline = false) {
    return QString("color:%1; background:transparent; %2")
        .arg(colour, css_font(family, points, bold, italic, underline));
}

// A line that is empty or holds just spaces separates paragraphs, and a single line break stays
// inside one: "a\nb\n \nc" gives "a\nb" and "c". Blank input gives an empty list.
std::vector<std::string> split_paragraphs(const QString& body) {
    std::vector<std::string> out;
    static const QRegularExpression cut(R"(\n\s*\n)");
    for (const QString& piece : body.trimmed().split(cut)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out.push_back(s(trimmed));
    }
    return out;
}

// Counts words after the markup is stripped, splitting at runs of whitespace. Entries that are not
// strings are skipped.
int word_count(const json& section) {
    int words = 0;
    for (const json& p : array_field(section, "paragraphs"))
        if (p.is_string())
            words += static_cast<int>(q(strip_markup(p.get_ref<const std::string&>()))
                                          .split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts)
                                          .size());
    return words;
}

// The sidebar list scrolls one unit per wheel notch, up for a positive delta.
class WheelByUnit final : public QObject {
  public:
    WheelByUnit(QScrollBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // The size of the delta plays no part: with a step of 20 and the bar at 40, a delta of 120
        // or 15 gives 20 and a negative one 60. setValue keeps the result within the bar's range.
        if (delta != 0)
            bar_->setValue(bar_->value() + (delta > 0 ? -1 : 1) * bar_->singleStep());
        // Wheel events end here even when the vertical delta is 0, so the scroll area does not
        // scroll a second time by its own rule.
        return true;
    }

  private:
    QScrollBar* bar_;
};

// The page view, with inner margins around the text.
class PageView final : public QTextBrowser {
  public:
    explicit PageView(QWidget* parent) : QTextBrowser(parent) {}
    // setViewportMargins is protected in Qt, which is why the view needs a class of its own.
    void set_inner_margins(int h, int v) { setViewportMargins(h, v, h, v); }
};

// A slim vertical scrollbar in the skin's colours, so a paper page does not get a dark one.
QString scrollbar_style(const QString& track, const QString& handle) {
    // The line controls get no height, which removes the arrow buttons and leaves the handle alone
    // on the track.
    return QString(
               "QScrollBar:vertical { background:%1; width:%3px; margin:0; border:none; }"
               "QScrollBar::handle:vertical { background:%2; min-height:%4px; "
               "border-radius:%5px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background:none; }")
        .arg(track, handle)
        .arg(scaled(10))
        .arg(scaled(24))
        .arg(scaled(4));
}

// A section that carries a "summary_of" text counts as a stub. Stubs are not offered for splitting
// and get no citation notice.
bool is_stub(const json& section) {
    return !text_field(section, "summary_of").empty();
}

}  // namespace

// A name other than "paper" gives the ink skin. Both skins are static, so the returned reference
// stays valid for the life of the program.
const ReaderSkin& reader_skin(const QString& name) {
    static const ReaderSkin ink{"ink",        q(FOCUSED_PANEL), q(FOCUSED_SHELL), q(FOCUSED_LINE),
                                q(TEXT_MAIN), q(TEXT_DIM),      "#8FA8FF",        "#E8926B"};
    static const ReaderSkin paper{"paper",   "#FAF7F0", "#F0EBDD", "#D8D0BE",
                                  "#2A2620", "#6B6355", "#3D4FB0", "#B5501F"};
    return name == "paper" ? paper : ink;
}

// Builds the text to be spoken: introduction, hatnote, key facts, then the sections in order,
// joined by blank lines. Parts that are empty after trimming drop out. References, the validation
// line and citation notices are not read.
std::string narration_text(const json& wiki, const json& page) {
    std::vector<std::string> parts;
    std::string title = s(q(text_field(page, "title")).trimmed());
    if (title.empty())
        title = "Untitled page";
    const std::string game = text_field(wiki, "game");
    // Game "Foo" and title "Bar" give "From the Foo Codex. Bar."; without a game it is just "Bar."
    parts.push_back(game.empty() ? title + "." : "From the " + game + " Codex. " + title + ".");
    const std::string hatnote = s(q(strip_markup(text_field(page, "hatnote"))).trimmed());
    if (!hatnote.empty())
        parts.push_back(hatnote);
    std::vector<std::string> facts;
    for (const json& fact : array_field(page, "facts")) {
        const std::string label = s(q(text_field(fact, "label")).trimmed());
        const std::string value = s(q(text_field(fact, "value")).trimmed());
        if (value.empty())
            continue;
        // Label "Height" and value "3 m" give "Height: 3 m."; a value without a label is taken as
        // it is, with no full stop added. Facts without a value were skipped above.
        facts.push_back(label.empty() ? value : label + ": " + value + ".");
    }
    if (!facts.empty()) {
        std::string line = "Key facts.";
        for (const std::string& f : facts)
            line += " " + f;
        parts.push_back(line);
    }
    for (const json& section : array_field(page, "sections")) {
        const std::string heading = s(q(text_field(section, "heading")).trimmed());
        if (!heading.empty())
            parts.push_back(heading + ".");
        for (const json& p : array_field(section, "paragraphs")) {
            if (!p.is_string())
                continue;
            const std::string text = s(q(strip_markup(p.get_ref<const std::string&>())).trimmed());
            if (!text.empty())
                parts.push_back(text);
        }
    }
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "\n\n") + part;
    return s(q(out).trimmed());
}

// One text tag: the character format and the block's space above and below.
struct ReaderWindow::Tag {
    QTextCharFormat chr;
    // Both distances are unscaled; Writer::put scales them when it starts a line.
    int above = 0;
    int below = 0;
};

// Appends tagged text at the end of the page view. The first text of a line sets the line's
// block margins from its tag.
struct ReaderWindow::Writer {
    ReaderWindow& reader;
    QTextCursor cursor;
    // True while the current line has no content. Whatever writes first on the line, put or
    // render_rule, sets the block's margins and clears it.
    bool fresh = true;
    // Anchor names waiting for the next text. put attaches them once and empties the list, so they
    // must be set right before the text that scrollToAnchor should find.
    QStringList pending_names;

    // `tag` and `second` must be names that configure_tags registers, since at() throws for
    // others. An empty `href` gives plain text.
    void put(const QString& text, const char* tag, const QString& href = {},
             const char* second = nullptr) {
        const Tag& t = *reader.tags_.at(tag);
        if (fresh) {
            QTextBlockFormat block = cursor.blockFormat();
            block.setTopMargin(scaled(t.above));
            // The extra 2 is the same bottom space that newline gives a line before it has text. A
            // body line thus ends with 10 + 2 = 12 units, scaled.
            block.setBottomMargin(scaled(t.below + 2));
            cursor.setBlockFormat(block);
            fresh = false;
        }
        // Properties of `second` override those of `tag`, but the line's margins come from `tag`
        // alone. A link written as "body" plus "link" therefore looks like a link and keeps body
        // spacing even when it opens the paragraph.
        QTextCharFormat f = t.chr;
        if (second != nullptr)
            f.merge(reader.tags_.at(second)->chr);
        if (!href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(href);
        }
        if (!pending_names.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorNames(pending_names);
            pending_names.clear();
        }
        QString clean = text;
        // insertText would turn a line feed into a new block, which would carry margins of its
        // own. A line separator breaks the line within the same block.
        clean.replace('\n', QChar::LineSeparator);
        cursor.insertText(clean, f);
    }
    void newline() {
        // Starts from an empty block format, so the new line does not inherit the margins or the
        // line height of the one before it.
        QTextBlockFormat block;
        block.setBottomMargin(scaled(2));
        cursor.insertBlock(block, reader.tags_.at("body")->chr);
        fresh = true;
    }
    // A box of rows and columns with a border of `colour` around it and none inside. The view
    // keeps the empty line the cursor is on in front of a table, so that line is given no
    // height.
    QTextTable* box(int rows, int columns, QTextTableFormat format, const QColor& colour) {
        QTextBlockFormat block;
        block.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(block);
        // The table itself draws no border; the cells at its edge do, in the loop below.
        format.setBorder(0);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setPadding(0);
        format.setMargin(0);
        QTextTable* table = cursor.insertTable(rows, columns, format);
        // At least one pixel, so the border does not vanish at a small scale.
        const int width = std::max(1, scaled(1));
        const QBrush brush(colour);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // A cell draws just those sides that lie on the outside. In a box of 3 rows and 2
                // columns, cell (0, 0) gets left and top, cell (1, 1) the right side, and cell (2,
                // 1) right and bottom.
                QTextTableCell cell = table->cellAt(r, c);
                QTextTableCellFormat f = cell.format().toTableCellFormat();
                f.setLeftBorder(c == 0 ? width : 0);
                f.setRightBorder(c + 1 == columns ? width : 0);
                f.setTopBorder(r == 0 ? width : 0);
                f.setBottomBorder(r + 1 == rows ? width : 0);
                f.setBorderBrush(brush);
                f.setLeftBorderBrush(brush);
                f.setRightBorderBrush(brush);
                f.setTopBorderBrush(brush);
                f.setBottomBorderBrush(brush);
                f.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                f.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                f.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                f.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cell.setFormat(f);
            }
        return table;
    }
    // Continues below the box, after a blank line. The line right after a table has no height
    // of its own, so the blank line is the one after it.
    void after_box() {
        // insertTable leaves this cursor in the first cell, and the callers fill the cells through
        // cursors of their own. Without the move the following text would land inside the box.
        cursor.movePosition(QTextCursor::End);
        fresh = true;
        newline();
        newline();
    }
};

// A page of the sidebar: press, drag and release move it onto a category header; a release
// without movement opens it.
class ReaderWindow::PageEntry final : public QLabel {
  public:
    PageEntry(ReaderWindow& reader, std::string slug, const QString& text, QWidget* parent)
        : QLabel(text, parent), reader_(reader), slug_(std::move(slug)) {
        setObjectName("codex-page-entry");
        setProperty("slug", q(slug_));
        setCursor(Qt::PointingHandCursor);
        setWordWrap(true);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            reader_.press_entry(slug_, event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The press is kept in the reader, not in the entry. Without a left press before it there
        // is no start point to measure from.
        if (!reader_.drag_)
            return;
        const QPoint d = event->globalPosition().toPoint() - reader_.drag_->second;
        // The limit must stay the same as in release_entry, so that the cursor changes at the
        // distance where a release becomes a move.
        if (std::abs(d.x()) + std::abs(d.y()) > 5)
            setCursor(Qt::SizeAllCursor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        setCursor(Qt::PointingHandCursor);
        ReaderWindow& reader = reader_;  // the release may rebuild (and delete) this entry
        reader.release_entry(slug_, event->globalPosition().toPoint());
    }

  private:
    ReaderWindow& reader_;
    std::string slug_;
};

// The base class reads options.embedded before options_ takes the argument over. accent_ reads
// options_, not the moved parameter, so options_ has to stay declared before accent_.
ReaderWindow::ReaderWindow(QWidget* parent, json wiki, ReaderOptions options)
    : QWidget(parent, options.embedded ? Qt::Widget : Qt::Window),
      wiki_(std::move(wiki)),
      options_(std::move(options)),
      accent_(options_.accent.empty() ? std::string(ACCENT) : options_.accent),
      skin_(reader_skin("ink")) {
    setObjectName("codex-reader");
    // From here on wiki_ is an object whose "pages" is an array. Other methods loop over
    // wiki_["pages"] without checking and rely on this.
    if (!wiki_.is_object())
        wiki_ = new_wiki("");
    if (!wiki_.contains("pages") || !wiki_["pages"].is_array())
        wiki_["pages"] = json::array();
    // The baseline that changed compares with. It is copied after the repairs above, so those do
    // not differ from it.
    saved_ = wiki_;
    narration_message_ = "Ondrel can read this Codex aloud.";
    if (options_.embedded) {
        // With no parent layout an embedded reader is a plain child widget, and placing it is left
        // to the caller.
        if (parent != nullptr && parent->layout() != nullptr)
            parent->layout()->addWidget(this);
    } else {
        setWindowTitle(q("Codex — " + text_field(wiki_, "game")));
        resize(scaled(900, 640));
        setMinimumSize(scaled(600, 400));
    }
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);

    nav_toggle_ = new QPushButton(QString::fromUtf8("‹"), this);
    nav_toggle_->setObjectName("codex-nav-toggle");
    nav_toggle_->setFlat(true);
    // The width fits two wide letters in the button's own font, and the expanding vertical policy
    // makes the button a strip as high as the reader.
    nav_toggle_->setFixedWidth(QFontMetrics(scaled_font(SANS, 12, true)).horizontalAdvance("MM"));
    nav_toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(nav_toggle_, &QPushButton::clicked, this, [this] { toggle_navigation(); });

    auto* view = new PageView(this);
    view->set_inner_margins(scaled(38), scaled(30));
    view_ = view;
    view_->setObjectName("codex-page-view");
    // The view must not load a clicked link by itself: clicks are only reported through
    // anchorClicked, and follow decides what they do.
    view_->setOpenLinks(false);
    view_->setOpenExternalLinks(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setWordWrapMode(QTextOption::WordWrap);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->viewport()->setCursor(Qt::ArrowCursor);
    // The space around the text comes from the viewport margins set above, so the document adds
    // none.
    view_->document()->setDocumentMargin(0);
    view_->document()->setUndoRedoEnabled(false);  // pages are rebuilt, never edited
    connect(view_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });

    row_->addWidget(nav_toggle_);
    row_->addWidget(view_, 1);

    // Needs view_ and nav_toggle_ to exist, and has to run before the first page is shown, because
    // it fills the tags that render looks up.
    apply_skin();
    const json& pages = wiki_["pages"];
    // The requested page is taken if a page has that stored slug, otherwise the first entry of
    // "pages" that is an object.
    std::string start;
    for (const json& page : pages)
        if (page.is_object() && !options_.initial_slug.empty() &&
            text_field(page, "slug") == options_.initial_slug) {
            start = options_.initial_slug;
            break;
        }
    if (start.empty())
        for (const json& page : pages)
            if (page.is_object()) {
                start = page_slug(page);
                break;
            }
    // A wiki without a usable page gets a sidebar and an empty view. show_page builds the sidebar
    // itself through render.
    if (!pages.empty() && page_by_slug(start) != nullptr)
        show_page(start);
    else
        rebuild_sidebar();
}

// Ends a running narration. Its callbacks hold the event queue weakly and do not refer to the
// reader, so one that arrives later finds no queue and does nothing.
ReaderWindow::~ReaderWindow() {
    if (speech_session_)
        speech_session_->stop();
}

// The pointer leads into wiki_["pages"] and may dangle once a page is added or the wiki is
// replaced, so look the page up again after such a change. With duplicate slugs the first page
// wins.
json* ReaderWindow::page_by_slug(const std::string& slug) {
    for (json& page : wiki_["pages"])
        if (page.is_object() && page_slug(page) == slug)
            return &page;
    return nullptr;
}

// The cast only lets this share the lookup of page_by_slug, which does not change the wiki as long
// as "pages" exists. The result is also null when no page has the current slug any more.
const json* ReaderWindow::current_page() const {
    if (!has_current_)
        return nullptr;
    return const_cast<ReaderWindow*>(this)->page_by_slug(current_slug_);
}

// Text that is already on the page keeps the colours it was inserted with. Callers must render the
// page again for a new skin to reach it, as toggle_skin does.
void ReaderWindow::apply_skin() {
    setStyleSheet(QString("QWidget#codex-reader { background:%1; }").arg(skin_.bg));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(skin_.bg));
    setPalette(pal);
    view_->setStyleSheet(QString("QTextBrowser { background:%1; color:%2; border:none; }")
                             .arg(skin_.bg, skin_.text_main) +
                         scrollbar_style(skin_.bg, skin_.border));
    nav_toggle_->setStyleSheet(
        QString("QPushButton { background:%1; color:%2; border:none; %3 }"
                "QPushButton:pressed { background:%4; }")
            .arg(skin_.card_bg, q(accent_), css_font(SANS, 12, true), skin_.border));
    configure_tags();
}

void ReaderWindow::configure_tags() {
    // One row holds a tag's colour, font and spacing, with sizes unscaled. A tag name used with
    // Writer::put needs a row here.
    struct Spec {
        const char* name;
        QString colour;
        const char* family;
        double points;
        bool bold, italic, underline;
        int above, below;
        bool superscript;
    };
    const QString accent = q(accent_);
    const Spec specs[] = {
        {"kicker", accent, SANS, 10, true, false, false, 0, 4, false},
        {"title", skin_.text_main, SERIF, 24, true, false, false, 0, 6, false},
        {"hatnote", skin_.text_dim, SANS, 11, false, true, false, 0, 14, false},
        {"heading", skin_.text_main, SERIF, 15, true, false, false, 18, 2, false},
        {"refs-heading", skin_.text_main, SERIF, 13, true, false, false, 20, 2, false},
        {"body", skin_.text_main, SANS, 12, false, false, false, 0, 10, false},
        {"link", skin_.link, SANS, 12, false, false, true, 0, 0, false},
        {"link-missing", skin_.link_missing, SANS, 12, false, false, true, 0, 0, false},
        {"citation", skin_.text_dim, SANS, 8, false, false, false, 0, 0, true},
        {"citation-needed", skin_.text_dim, SANS, 10, false, true, false, 0, 10, false},
        {"contents-label", skin_.text_dim, SANS, 10, true, false, false, 0, 2, false},
        {"contents-item", skin_.link, SANS, 11, false, false, false, 0, 0, false},
        {"ref-line", skin_.text_dim, SANS, 10, false, false, false, 0, 4, false},
        {"ref-link", skin_.link, SANS, 10, false, false, true, 0, 0, false},
        {"mine-kicker", accent, SANS, 9, true, false, false, 14, 0, false},
        {"mine-action", skin_.text_dim, SANS, 9, false, false, true, 0, 0, false},
        {"mine-action-add", skin_.link, SANS, 11, true, false, false, 0, 0, false},
        {"revise-action", skin_.link, SANS, 10, true, false, false, 0, 0, false},
    };
    tags_.clear();
    // For the citation row the 8 points become 8 * 1.5 = 12, of which two thirds, 8 again, are
    // drawn.
    for (const Spec& spec : specs) {
        auto tag = std::make_unique<Tag>();
        // The view draws superscripts at two thirds of their font size: the citation's font is
        // set larger so that its numbers come out at their own size.
        QFont font =
            scaled_font(spec.family, spec.superscript ? spec.points * 1.5 : spec.points, spec.bold);
        font.setItalic(spec.italic);
        font.setUnderline(spec.underline);
        tag->chr.setFont(font);
        tag->chr.setForeground(QColor(spec.colour));
        tag->chr.setFontUnderline(spec.underline);
        if (spec.superscript)
            tag->chr.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        tag->above = spec.above;
        tag->below = spec.below;
        tags_[spec.name] = std::move(tag);
    }
}

// Stores the action and returns a link to it that holds nothing but its index: the third action
// since the last render gets an href ending in ":2". The link is good until render empties the
// list.
QString ReaderWindow::add_action(std::function<void()> action) {
    actions_.push_back(std::move(action));
    return QString("%1:%2").arg(READER_SCHEME).arg(actions_.size() - 1);
}

// The reverse of add_action: the path "2" runs actions_[2]. A path that is not a number, or is
// outside the list, is ignored.
void ReaderWindow::follow(const QUrl& url) {
    if (url.scheme() != READER_SCHEME)
        return;  // anything else is never opened as a URL
    bool ok = false;
    const qsizetype index = url.path().toLongLong(&ok);
    if (!ok || index < 0 || index >= static_cast<qsizetype>(actions_.size()))
        return;
    auto action = actions_[static_cast<size_t>(index)];  // the action may re-render
    action();
}

void ReaderWindow::toggle_skin() {
    skin_ = reader_skin(skin_.name == "ink" ? "paper" : "ink");
    apply_skin();
    // The page is rendered again because its text still has the old skin's formats. That also
    // rebuilds the sidebar, so the other branch is needed only when no page can be shown.
    if (has_current_ && page_by_slug(current_slug_) != nullptr)
        show_page(current_slug_);
    else
        rebuild_sidebar();
}

// The sidebar is hidden, not removed. nav_collapsed_ keeps the choice, because rebuild_sidebar
// replaces the widget and applies it to the new one.
void ReaderWindow::toggle_navigation() {
    nav_collapsed_ = !nav_collapsed_;
    if (sidebar_ != nullptr)
        sidebar_->setVisible(!nav_collapsed_);
    nav_toggle_->setText(QString::fromUtf8(nav_collapsed_ ? "›" : "‹"));
}

// An unknown slug leaves the reader as it is. The current slug is set before render, since the
// sidebar that render builds marks the current page by it.
void ReaderWindow::show_page(const std::string& slug) {
    json* page = page_by_slug(slug);
    if (page == nullptr)
        return;
    current_slug_ = slug;
    has_current_ = true;
    render(*page);
}

void ReaderWindow::render(json& page_ref) {
    const json page = page_ref;  // the write below may change the wiki's pages
    const std::string slug = page_slug(page);
    view_->clear();
    // Goes together with clearing the view: the old links hold indexes into the old list and must
    // not survive it.
    actions_.clear();
    QTextDocument* doc = view_->document();
    doc->setDefaultFont(tags_.at("body")->chr.font());
    Writer w{*this, QTextCursor(doc)};
    // One edit block: the view lays the page out once at the end, not after every insertion.
    w.cursor.beginEditBlock();

    // Kicker: the letters of game and kind spaced out.
    const QString raw =
        q(text_field(wiki_, "game") + "  ·  " + std::string(kind_label(text_field(page, "kind"))))
            .toUpper();
    QString kicker;
    for (qsizetype i = 0; i < raw.size(); ++i)
        kicker += (i == 0 ? QString() : QString(" ")) + raw[i];
    w.put(kicker, "kicker");
    w.newline();
    w.put(q(text_field(page, "title")), "title");
    w.newline();
    const std::string hatnote = text_field(page, "hatnote");
    if (!hatnote.empty()) {
        w.put(q(hatnote), "hatnote");
        w.newline();
    }
    const bool written = is_written(page);
    const json* validation = field(page, "validation");
    // A validation entry that is not an object counts as no status, and then neither of the two
    // lines below is written.
    const std::string status =
        validation != nullptr && validation->is_object() ? text_field(*validation, "status") : "";
    if (status == "api_grounded") {
        const size_t n = array_field(*validation, "sources").size();
        w.put(QString("Validated against %1 API/source result%2.").arg(n).arg(n == 1 ? "" : "s"),
              "hatnote");
    } else if (written && status == "no_api_match") {
        w.put("No matching API source was available; verify time-sensitive details.",
              "citation-needed");
    }
    // Ends the status line; without a status it leaves one empty line under the title or hatnote.
    w.newline();

    // A page without text shows its planned headings and outlines as a preview. This branch
    // returns before the parts that need written sections, and start_write shows the page again
    // when its text arrives.
    if (!written) {
        w.put(QString::fromUtf8("Not written yet — writing now…"), "hatnote");
        w.newline();
        for (const json& section : array_field(page, "sections")) {
            const std::string heading = text_field(section, "heading");
            if (heading.empty())
                continue;
            w.put(q(heading), "heading");
            w.newline();
            const std::string outline = text_field(section, "outline");
            if (!outline.empty()) {
                w.put(q(outline), "hatnote");
                w.newline();
            }
        }
        // The branch leaves early, so it has to close the edit block itself.
        w.cursor.endEditBlock();
        rebuild_sidebar();
        // Opening an unwritten page is what starts the writing. It works from the local copy, not
        // from the reference into wiki_.
        start_write(page);
        return;
    }

    // While a revision of this page is running the notice takes the link's place, so a second one
    // cannot be asked for here.
    if (revising_.count(slug) != 0) {
        w.put(QString::fromUtf8("✨ Ondrel is revising this page…"), "hatnote");
    } else {
        w.put(QString::fromUtf8("✨ Ask Ondrel to add more →"), "revise-action",
              add_action([this, slug] { open_revision_dialog(slug); }));
    }
    w.newline();
    w.newline();

    const json& facts = array_field(page, "facts");
    if (!facts.empty())
        render_infobox(w, facts);

    const json& sections = array_field(page, "sections");
    // The banner needs at least one section that is not a stub. open_split_dialog has the same
    // condition and would open nothing otherwise.
    bool any_not_stub = false;
    for (const json& section : sections)
        any_not_stub = any_not_stub || (section.is_object() && !is_stub(section));
    if (needs_split_offer(page) && dismissed_banners_.count(slug) == 0 && any_not_stub)
        render_split_banner(w, slug);

    // A single section needs no table of contents.
    if (sections.size() > 1) {
        w.put("Contents", "contents-label");
        w.newline();
        for (size_t i = 0; i < sections.size(); ++i) {
            // An entry that is not an object still gets a line with its number. Numbers and anchor
            // names thus follow the position in the array, though the loop over the bodies skips
            // such an entry.
            const json empty = json::object();
            const json& section = sections[i].is_object() ? sections[i] : empty;
            w.put(QString("  %1.  ").arg(i + 1), "body");
            // The same name, built from the same index, is attached to the section's heading
            // further down; the two must stay alike or the contents link scrolls nowhere.
            const QString name = QString("heading-%1").arg(i);
            w.put(q(text_field(section, "heading")), "contents-item",
                  add_action([this, name] { view_->scrollToAnchor(name); }));
            w.newline();
        }
        w.newline();
    }

    // Without references the page has no "references" anchor, so citations are written as plain
    // text instead of links.
    const bool has_refs = !array_field(page, "refs").empty();
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!sections[i].is_object())
            continue;  // a section of the wrong type is skipped
        const json& section = sections[i];
        w.pending_names = {QString("heading-%1").arg(i)};
        render_section_heading(w, section, i);
        render_rule(w);
        for (const json& p : array_field(section, "paragraphs")) {
            if (!p.is_string())
                continue;
            // The trip through QString replaces malformed UTF-8, so render_paragraph gets valid
            // text before it cuts it at byte offsets.
            render_paragraph(w, q(p.get_ref<const std::string&>()).toStdString(), has_refs);
            w.newline();
            w.newline();
        }
        // The notice goes under sections that are not the user's own, not stubs and not marked as
        // grounded.
        if (!flag_field(section, "mine") && !is_stub(section) && !flag_field(section, "grounded")) {
            w.put("[citation needed]", "citation-needed");
            w.newline();
            w.newline();
        }
    }

    // No index tells the editor to append a new section instead of changing one.
    w.put("+ Add your own section", "mine-action-add",
          add_action([this] { open_section_editor(std::nullopt); }));
    w.newline();
    w.newline();

    if (has_refs)
        render_references(w, array_field(page, "refs"));
    w.cursor.endEditBlock();
    // The page opens at its top, also when the same page is rendered again after an edit.
    view_->moveCursor(QTextCursor::Start);
    // Comes last and on both paths, because a render can change which page is current and which
    // pages count as written.
    rebuild_sidebar();
}

// The edit and removal links carry the section's position in the array. That stays right because
// an edit renders the page again and makes new links. In a user's own section the kicker is the
// first text, so the contents link scrolls to it and not to the heading below.
void ReaderWindow::render_section_heading(Writer& w, const json& section, size_t index) {
    const bool mine = flag_field(section, "mine");
    if (mine) {
        w.put("YOUR SECTION", "mine-kicker");
        w.newline();
    }
    w.put(q(text_field(section, "heading")), "heading");
    if (mine) {
        w.put("   ", "heading");
        w.put("[Edit]", "mine-action", add_action([this, index] { open_section_editor(index); }));
        w.put(" ", "heading");
        w.put("[Remove]", "mine-action", add_action([this, index] { open_removal(index); }));
    }
    w.newline();
}

void ReaderWindow::render_rule(Writer& w) {
    const int width = scaled(RULE_WIDTH);
    const int cap = scaled(CAP_WIDTH);
    const int line = std::max(scaled(20), width - cap);
    const int height = std::max(1, scaled(2));
    QImage image(cap + line, height, QImage::Format_ARGB32);
    image.fill(QColor(skin_.bg));
    QPainter painter(&image);
    painter.fillRect(0, 0, cap, height, QColor(q(accent_)));
    painter.fillRect(cap, height - std::max(1, scaled(1)), line, std::max(1, scaled(1)),
                     QColor(skin_.border));
    painter.end();
    // Skin and accent are part of the name, so a rule drawn in other colours is a different
    // resource and not mistaken for this one.
    const QString name = QString("%1:rule/%2/%3").arg(READER_SCHEME, skin_.name, q(accent_));
    // The image format inserted below holds just a name and a size; the document finds the pixels
    // under that name.
    view_->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    // The image does not go through Writer::put, so the line's margins are set here and the line
    // marked as begun.
    if (w.fresh) {
        QTextBlockFormat block = w.cursor.blockFormat();
        block.setTopMargin(0);
        block.setBottomMargin(scaled(2));
        w.cursor.setBlockFormat(block);
        w.fresh = false;
    }
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    w.cursor.insertImage(f);
    w.newline();
}

// Cuts the paragraph into links, citations and the plain text between them, then writes the pieces
// in order. Offsets are bytes of the UTF-8 text.
void ReaderWindow::render_paragraph(Writer& w, const std::string& text, bool has_refs) {
    // Links win over citations where both would match.
    struct Seg {
        MarkupMatch m;
        bool link;
    };
    std::vector<Seg> segs;
    for (const MarkupMatch& m : find_links(text))
        segs.push_back({m, true});
    for (const MarkupMatch& m : find_citations(text)) {
        // The ranges exclude their end. With a link at 10 to 20, a citation at 18 to 22 overlaps
        // it and is dropped, while one at 20 to 23 only touches it and is kept.
        const bool inside = std::any_of(segs.begin(), segs.end(), [&](const Seg& l) {
            return l.link && m.begin < l.m.end && l.m.begin < m.end;
        });
        if (!inside)
            segs.push_back({m, false});
    }
    // The links were collected before the citations; writing needs them in the order of the text.
    std::sort(segs.begin(), segs.end(),
              [](const Seg& a, const Seg& b) { return a.m.begin < b.m.begin; });
    // `at` is the first byte not written yet. With 30 bytes and one match from 10 to 16, bytes 0
    // to 9 are plain text, then comes the match, then bytes 16 to 29.
    size_t at = 0;
    for (const Seg& seg : segs) {
        if (seg.m.begin > at)
            w.put(q(std::string_view(text).substr(at, seg.m.begin - at)), "body");
        if (seg.link) {
            // The title's slug is compared with the stored slugs just to choose the colour. A
            // missing page is a working link too, since follow_link creates it.
            const std::string title = s(q(seg.m.inner).trimmed());
            bool exists = false;
            const std::string target = slugify(title);
            for (const json& page : wiki_["pages"])
                exists = exists || (page.is_object() && text_field(page, "slug") == target);
            w.put(q(title), "body", add_action([this, title] { follow_link(title); }),
                  exists ? "link" : "link-missing");
        } else {
            w.put(
                q(seg.m.inner), "citation",
                has_refs ? add_action([this] { view_->scrollToAnchor("references"); }) : QString());
        }
        at = seg.m.end;
    }
    if (at < text.size())
        w.put(q(std::string_view(text).substr(at)), "body");
    // An empty text still makes put set the line's margins, so an empty paragraph keeps the
    // spacing of a body line.
    if (text.empty())
        w.put("", "body");
}

// Facts that are not objects are left out before the table is sized, because its row count must
// match. If none remain, no box is drawn.
void ReaderWindow::render_infobox(Writer& w, const json& facts) {
    std::vector<std::pair<QString, QString>> rows;
    for (const json& fact : facts)
        if (fact.is_object())
            rows.emplace_back(q(text_field(fact, "label")), q(text_field(fact, "value")));
    if (rows.empty())
        return;
    QTextTableFormat table;
    table.setBackground(QColor(skin_.card_bg));
    const QFont label_font = scaled_font(SANS, 10, true);
    // The label column is 14 average characters wide plus its left padding of 10; the value column
    // is 320 plus its right padding of 10.
    const int label_width = QFontMetrics(label_font).averageCharWidth() * 14;
    table.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, label_width + scaled(10)),
         QTextLength(QTextLength::FixedLength, scaled(320 + 10))});
    QTextTable* t = w.box(static_cast<int>(rows.size()), 2, table, QColor(skin_.border));
    QTextCharFormat label;
    label.setFont(label_font);
    label.setForeground(QColor(skin_.text_dim));
    QTextCharFormat value;
    value.setFont(scaled_font(SANS, 10));
    value.setForeground(QColor(skin_.text_main));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < 2; ++c) {
            QTextTableCell cell = t->cellAt(r, c);
            // Starts from the format that box gave the cell. A new format would lose the border.
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setLeftPadding(c == 0 ? scaled(10) : 0);
            cf.setRightPadding(c == 1 ? scaled(10) : 0);
            cf.setTopPadding(scaled(8));
            // Rows are kept apart by their top padding alone. Just the last row has bottom
            // padding, which gives the box the same space of 8 at its top and bottom.
            cf.setBottomPadding(r + 1 == static_cast<int>(rows.size()) ? scaled(8) : 0);
            cell.setFormat(cf);
            QTextCursor cc = cell.firstCursorPosition();
            cc.insertText(
                c == 0 ? rows[static_cast<size_t>(r)].first : rows[static_cast<size_t>(r)].second,
                c == 0 ? label : value);
        }
    }
    w.after_box();
}

// Unlike most of the page, the cells are written through their own cursors and not through
// Writer::put, so the formats and links are put together by hand here.
void ReaderWindow::render_split_banner(Writer& w, const std::string& slug) {
    QTextCharFormat dim;
    dim.setFont(scaled_font(SANS, 10));
    dim.setForeground(QColor(skin_.text_dim));
    QTextCharFormat action;
    QFont bold = scaled_font(SANS, 10, true);
    bold.setUnderline(true);
    action.setFont(bold);
    action.setFontUnderline(true);
    action.setForeground(QColor(q(accent_)));
    action.setAnchor(true);
    // The link takes its place in the same action list as those made through put, so follow
    // handles it alike.
    action.setAnchorHref(add_action([this, slug] { open_split_dialog(slug); }));
    QTextCharFormat close = dim;
    close.setAnchor(true);
    close.setAnchorHref(add_action([this, slug] { dismiss_banner(slug); }));
    const QString cross = QString::fromUtf8("✕");
    // The message and the link share the first column, which takes all the width the close
    // mark at the right end does not need.
    QTextTableFormat table;
    table.setBackground(QColor(skin_.card_bg));
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table.setColumnWidthConstraints(
        {QTextLength(QTextLength::VariableLength, 0),
         QTextLength(QTextLength::FixedLength,
                     QFontMetrics(dim.font()).horizontalAdvance(cross) + scaled(24))});
    QTextTable* t = w.box(1, 2, table, QColor(q(accent_)));
    for (int c = 0; c < 2; ++c) {
        QTextTableCell cell = t->cellAt(0, c);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setLeftPadding(c == 0 ? scaled(10) : 0);
        cf.setRightPadding(c == 1 ? scaled(10) : 0);
        cf.setTopPadding(scaled(8));
        cf.setBottomPadding(scaled(8));
        cell.setFormat(cf);
        QTextCursor cc = cell.firstCursorPosition();
        if (c == 0) {
            cc.insertText("This page is getting long.", dim);
            QTextCharFormat gap = dim;
            gap.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // Makes a single space exactly scaled(6) wide, whatever the font's own space is: a
            // space of 3 with a target of 6 gets 3 added, and a space of 8 gets 2 taken away.
            gap.setFontLetterSpacing(scaled(6) - QFontMetrics(dim.font()).horizontalAdvance(' '));
            cc.insertText(" ", gap);
            cc.insertText(QString::fromUtf8("Split a section →"), action);
        } else {
            QTextBlockFormat right;
            right.setAlignment(Qt::AlignRight);
            cc.setBlockFormat(right);
            cc.insertText(cross, close);
        }
    }
    w.after_box();
}

// The heading carries the "references" anchor that the citation links scroll to.
void ReaderWindow::render_references(Writer& w, const json& refs) {
    w.pending_names = {"references"};
    w.put("References", "refs-heading");
    w.newline();
    render_rule(w);
    int number = 0;
    for (const json& ref : refs) {
        // Entries that are not objects are counted too and appear as "Source", so a reference's
        // number stays its position in the list.
        ++number;
        const json empty = json::object();
        const json& r = ref.is_object() ? ref : empty;
        std::string title = text_field(r, "title");
        if (title.empty())
            title = "Source";
        w.put(QString("%1. ").arg(number) + q(title), "ref-line");
        const std::string age = text_field(r, "age");
        if (!age.empty())
            w.put(q(" [" + age + "]"), "ref-line");
        const std::string url = text_field(r, "url");
        if (!url.empty()) {
            w.put("  ", "ref-line");
            const QUrl parsed(q(url));
            const QString scheme = parsed.scheme().toLower();
            if (parsed.isValid() && (scheme == "http" || scheme == "https")) {
                // A host that supplies open_url handles the link itself. Otherwise the browser
                // setting is read at the moment of the click, so a change made while the page is
                // open takes effect.
                w.put(q(url), "ref-link", add_action([this, parsed] {
                          if (options_.context.open_url)
                              options_.context.open_url(parsed);
                          else
                              platform::open_url(parsed.toString().toStdString(),
                                                 preferred_browser_setting());
                      }));
            } else {
                w.put(q(url), "ref-line");  // other schemes are shown, never opened
            }
        }
        w.newline();
    }
}

// The warning is dropped when the reader has moved on to another page. It is written into the view
// and not into the wiki, so the next render removes it.
void ReaderWindow::append_warning(const std::string& slug, const std::string& error) {
    if (!has_current_ || current_slug_ != slug)
        return;
    Writer w{*this, QTextCursor(view_->document())};
    w.cursor.movePosition(QTextCursor::End);
    w.newline();
    w.put(q("⚠ " + error), "hatnote");
    w.newline();
}

void ReaderWindow::changed() {
    // Only what this reader changed since its last save goes into the stored wiki, under the
    // wiki's lock: pages written meanwhile by the workspace's population run stay.
    const std::filesystem::path dir =
        options_.context.codex_dir.empty() ? config().CODEX_DIR : options_.context.codex_dir;
    // wiki_ must already hold the edit when this runs. The game's name and the directory say which
    // stored wiki is meant.
    update_wiki(text_field(wiki_, "game"), dir, [this](std::optional<json>& stored) {
        // saved_ is the state before this reader's edits and wiki_ the state after them. With
        // nothing stored yet, the whole wiki is written.
        stored = stored ? merge_wiki_changes(saved_, wiki_, *stored) : wiki_;
        return true;
    });
    // The baseline moves up to the present state, so the next call starts from here. Pages that
    // others stored meanwhile do not enter wiki_ through this.
    saved_ = wiki_;
    if (options_.on_change)
        options_.on_change(wiki_);
}

// The titles passed along when a page is written or revised, without the page's own. The const
// subscript needs "pages" to exist, which the constructor sees to.
std::vector<std::string> ReaderWindow::other_titles(const std::string& slug) const {
    std::vector<std::string> titles;
    for (const json& page : wiki_["pages"])
        if (page.is_object() && page_slug(page) != slug)
            titles.push_back(text_field(page, "title"));
    return titles;
}

// Uses the host's API context if it has one, else the shared default. Just a pointer goes into the
// job, so the context has to outlive it.
void ReaderWindow::start_write(const json& page) {
    ApiContext* api =
        options_.context.api != nullptr ? options_.context.api : &default_api_context();
    // The first function works on its own copies and does not touch the reader. The second gets
    // the reader handed in and is the place where wiki_ and the widgets change.
    run_then(
        this, "codex-write",
        [game = text_field(wiki_, "game"), page, titles = other_titles(page_slug(page)), api] {
            return write_page(game, page, titles, *api);
        },
        [slug = page_slug(page)](ReaderWindow& self, const CodexResult& result) {
            if (!result.ok()) {
                self.append_warning(slug, result.error.value_or("The page could not be written."));
                return;
            }
            // The page goes into memory first, then changed stores it, and only then is it shown.
            upsert_page(self.wiki_, *result.value);
            self.changed();
            // The slug comes from the finished page, and that page is shown only if the user is
            // still on it. Otherwise a new sidebar is enough to mark it as written, and the user
            // is not pulled away.
            const std::string written = page_slug(*result.value);
            if (self.has_current_ && self.current_slug_ == written)
                self.show_page(written);
            else
                self.rebuild_sidebar();
        });
}

// Works like start_write, with the user's instruction added. An unknown slug starts nothing.
void ReaderWindow::start_revision(const std::string& slug, const std::string& instruction) {
    json* found = page_by_slug(slug);
    if (found == nullptr)
        return;
    const json page = *found;
    // Must be set before the page is shown again, since render looks here to replace the link with
    // the notice.
    revising_.insert(slug);
    if (has_current_ && current_slug_ == slug)
        show_page(slug);
    ApiContext* api =
        options_.context.api != nullptr ? options_.context.api : &default_api_context();
    run_then(
        this, "codex-revise",
        [game = text_field(wiki_, "game"), page, instruction, titles = other_titles(slug), api] {
            return revise_page(game, page, instruction, titles, *api);
        },
        [slug](ReaderWindow& self, const CodexResult& result) {
            // Cleared before the outcome is looked at, so that a failed revision does not block
            // the next request and a finished page is rendered with its link back.
            self.revising_.erase(slug);
            if (!result.ok()) {
                self.append_warning(slug, result.error.value_or("The page could not be revised."));
                return;
            }
            upsert_page(self.wiki_, *result.value);
            self.changed();
            if (self.has_current_ && self.current_slug_ == slug)
                self.show_page(slug);
            else
                self.rebuild_sidebar();
        });
}

// A title with no page yet gets one, which is stored and then shown. Showing it starts the
// writing, because a new page has no text.
void ReaderWindow::follow_link(const std::string& title) {
    if (const json* found = find_page(wiki_, title)) {
        show_page(page_slug(*found));
        return;
    }
    json page = new_page(title);
    // Read before the page is moved into the wiki, as nothing can be read from it afterwards.
    const std::string slug = page_slug(page);
    upsert_page(wiki_, std::move(page));
    changed();
    show_page(slug);
}

// Builds a complete new sidebar from wiki_, the skin, the current page, the open groups and the
// narration state. Code that changes one of these has to call it, directly or through render.
void ReaderWindow::rebuild_sidebar() {
    auto* frame = new QWidget(this);
    frame->setObjectName("codex-sidebar");
    frame->setFixedWidth(scaled(250));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QString("QWidget#codex-sidebar { background:%1; }").arg(skin_.card_bg));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString accent = q(accent_);
    // Wraps a widget in a box with scaled margins, so that rows can have different spacing in a
    // column that has none of its own.
    auto margins = [](QWidget* wgt, int side, int above, int below) {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(scaled(side), scaled(above), scaled(side), scaled(below));
        l->addWidget(wgt);
        return box;
    };

    if (options_.embedded && options_.on_close) {
        // The interface probe finds this button by its exact label, so the two texts have to
        // change together.
        auto* back = new QPushButton(QString::fromUtf8("←  Back to Codex overview"));
        back->setFlat(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(QString("QPushButton { %1 text-align:left; border:none; }")
                                .arg(tag_style(accent, SANS, 10, true)));
        // The host may destroy the reader when it goes back: not inside the button's own click.
        connect(back, &QPushButton::clicked, this,
                [this] { QTimer::singleShot(0, this, [this] { options_.on_close(); }); });
        column->addWidget(margins(back, 10, 12, 0));
    }
    auto* game = new QLabel(q(text_field(wiki_, "game")).toUpper());
    game->setStyleSheet(tag_style(skin_.text_dim, SANS, 10, true));
    column->addWidget(margins(game, 14, 16, 0));
    // Switching the skin replaces this sidebar and the label with it. The timer lets the label
    // finish its mouse event first.
    auto* skin_link =
        new ClickLabel(QString::fromUtf8(skin_.name == "ink" ? "☀ Paper skin" : "🌙 Ink skin"),
                       nullptr, [this] { QTimer::singleShot(0, this, [this] { toggle_skin(); }); });
    skin_link->setObjectName("codex-skin-toggle");
    skin_link->setStyleSheet(tag_style(accent, SANS, 9, false, false, true));
    column->addWidget(margins(skin_link, 14, 0, 12));
    column->addWidget(margins(build_narration_card(frame), 10, 0, 12));
    auto* new_category =
        new ClickLabel("+ New category", nullptr, [this] { open_category_dialog(); });
    new_category->setStyleSheet(tag_style(accent, SANS, 9, true, false, true));
    column->addWidget(margins(new_category, 14, 0, 8));

    auto* scroll = new QScrollArea;
    scroll->setObjectName("codex-nav-list");
    // Makes room for the 198 units of an entry and the scroll bar beside it, so the bar does not
    // cover the text.
    scroll->setFixedWidth(scaled(198) + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }" +
        scrollbar_style(skin_.card_bg, skin_.border));
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The headers of the previous sidebar are about to go. The loop below fills the list again
    // with the new ones.
    drop_targets_.clear();

    // The empty id stands for pages without a category. It comes first and is there even when the
    // wiki has no categories.
    std::vector<std::pair<std::string, QString>> groups{{"", "Uncategorized"}};
    std::set<std::string> ids;
    for (const json& category : array_field(wiki_, "categories")) {
        if (!category.is_object())
            continue;
        const std::string id = text_field(category, "id");
        const std::string name = text_field(category, "name");
        if (id.empty() || name.empty())
            continue;
        groups.emplace_back(id, q(name));
        ids.insert(id);
    }
    for (const auto& [id, name] : groups) {
        // A group with no entry in collapsed_ counts as closed, so groups start out closed.
        // toggle_group has to use the same default.
        auto it = collapsed_.find(id);
        const bool collapsed = it == collapsed_.end() || it->second;
        auto* header = new ClickLabel(
            QString::fromUtf8(collapsed ? "▸ " : "▾ ") + name, inner,
            [this, id = id] { QTimer::singleShot(0, this, [this, id] { toggle_group(id); }); });
        header->setObjectName("codex-group-header");
        header->setProperty("category", q(id));
        header->setStyleSheet(
            tag_style(skin_.text_dim, SANS, 9, true) +
            QString("padding:%1px %2px %3px %2px;").arg(scaled(7)).arg(scaled(10)).arg(scaled(2)));
        list->addWidget(header);
        // Registered before the check for a closed group, so a page can be dropped on a closed
        // header too.
        drop_targets_.emplace_back(header, id);
        if (collapsed)
            continue;
        for (const json& page : wiki_["pages"]) {
            if (!page.is_object())
                continue;
            // A page whose category is not listed falls back to the empty id: with categories "a"
            // and "b", a page marked "c" appears under Uncategorized and does not vanish.
            std::string cat = text_field(page, "category_id");
            if (ids.count(cat) == 0)
                cat.clear();
            if (cat != id)
                continue;
            const std::string slug = page_slug(page);
            const bool current = has_current_ && slug == current_slug_;
            const bool written = is_written(page);
            auto* entry = new PageEntry(
                *this, slug,
                QString::fromUtf8(written ? "● " : "○ ") + q(text_field(page, "title")), inner);
            // Being the current page counts first, then being written. An unwritten page has the
            // colour of a missing link unless it is the current one.
            const QString colour = current   ? accent
                                   : written ? skin_.text_main
                                             : skin_.link_missing;
            entry->setStyleSheet(tag_style(colour, SANS, 11, current) +
                                 QString("padding:%1px %2px %1px %3px;")
                                     .arg(scaled(3))
                                     .arg(scaled(8))
                                     .arg(scaled(14)));
            // Wrapped text needs a fixed width to find its height; this is the width set aside for
            // entries in the scroll area.
            entry->setFixedWidth(scaled(198));
            list->addWidget(entry);
        }
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    // The filter belongs to the scroll area and is deleted along with it.
    auto* wheel = new WheelByUnit(scroll->verticalScrollBar(), scroll);
    scroll->viewport()->installEventFilter(wheel);
    inner->installEventFilter(wheel);
    for (QLabel* label : inner->findChildren<QLabel*>())
        label->installEventFilter(wheel);
    column->addWidget(scroll, 1);

    // The new frame replaces the old one in place, so the sidebar never shows empty.
    QWidget* old = sidebar_;
    // sidebar_ must point to the new frame before the old one goes, as toggle_navigation uses it.
    // The new frame also takes over whether the sidebar is hidden.
    sidebar_ = frame;
    row_->insertWidget(0, frame);
    frame->setVisible(!nav_collapsed_);
    if (old != nullptr) {
        row_->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so no widget of the old sidebar is destroyed while a
        // call may still be running in it.
        old->deleteLater();
    }
}

// Both buttons start their work through a timer, because narrate rebuilds the sidebar and with it
// the button that was clicked.
QWidget* ReaderWindow::build_narration_card(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName("codex-narration");
    card->setStyleSheet(QString("QFrame#codex-narration { background:%1; border:1px solid %2; }")
                            .arg(skin_.bg, skin_.border));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(scaled(8), scaled(8), scaled(8), scaled(8));
    col->setSpacing(scaled(6));
    auto* heading = new QLabel("ONDREL NARRATION");
    heading->setStyleSheet(tag_style(skin_.text_dim, SANS, 8, true));
    col->addWidget(heading);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(scaled(3));
    const QString button_style =
        QString(
            "QPushButton { background:%1; color:%2; border:none; padding:%3px 0; %4 }"
            "QPushButton:pressed { background:%5; }"
            "QPushButton:disabled { color:%6; }")
            .arg(skin_.card_bg, skin_.text_main)
            .arg(scaled(4))
            .arg(css_font(SANS, 9, true), skin_.border, skin_.text_dim);
    // Without a speech output both buttons stay disabled, and narrate returns at once as well.
    const bool can_speak = options_.context.speech != nullptr;
    bool any_written = false;
    for (const json& page : wiki_["pages"])
        any_written = any_written || (page.is_object() && is_written(page));
    const json* current = current_page();
    auto* read_page = new QPushButton("Read page");
    // The current page must exist and have text; for "Read all" one written page anywhere in the
    // wiki is enough.
    read_page->setEnabled(can_speak && current != nullptr && is_written(*current));
    auto* read_all = new QPushButton("Read all");
    read_all->setEnabled(can_speak && any_written);
    for (QPushButton* b : {read_page, read_all}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(button_style);
        buttons->addWidget(b, 1);
    }
    connect(read_page, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { narrate(false); }); });
    connect(read_all, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { narrate(true); }); });
    col->addLayout(buttons);
    auto* message = new QLabel(narration_message_);
    message->setObjectName("codex-narration-status");
    message->setWordWrap(true);
    message->setMaximumWidth(scaled(176));
    message->setStyleSheet(tag_style(skin_.text_dim, SANS, 8));
    col->addWidget(message);
    // The stop button is there as long as a session is held. poll_narration drops the session when
    // its end is reported and builds the card again without the button.
    if (speech_session_) {
        auto* stop = new QPushButton("Stop");
        stop->setFlat(true);
        stop->setStyleSheet(QString("QPushButton { background:%1; color:#FFFFFF; border:none; "
                                    "padding:%2px 0; %3 }")
                                .arg(q(accent_))
                                .arg(scaled(4))
                                .arg(css_font(SANS, 9, true)));
        connect(stop, &QPushButton::clicked, this,
                [this] { QTimer::singleShot(0, this, [this] { stop_narration(); }); });
        col->addWidget(stop);
    }
    return card;
}

// A group that has no entry yet is closed, so the first click stores false for it and opens it.
void ReaderWindow::toggle_group(const std::string& category_id) {
    auto it = collapsed_.find(category_id);
    const bool collapsed = it == collapsed_.end() || it->second;
    collapsed_[category_id] = !collapsed;
    rebuild_sidebar();
}

void ReaderWindow::press_entry(const std::string& slug, QPoint global) {
    drag_ = std::make_pair(slug, global);
}

void ReaderWindow::release_entry(const std::string& slug, QPoint global) {
    if (!drag_)
        return;
    const QPoint start = drag_->second;
    drag_.reset();
    const QPoint d = global - start;
    // Horizontal and vertical distance are added up: a shift of (3, 2) makes 5 and still opens the
    // page, while (3, 3) makes 6 and is a move.
    if (std::abs(d.x()) + std::abs(d.y()) <= 5) {
        QTimer::singleShot(0, this, [this, slug] { show_page(slug); });
        return;
    }
    // A release that hits no header changes nothing. The rectangle is worked out in screen
    // coordinates now, so scrolling since the press does not matter.
    for (const auto& [label, id] : drop_targets_) {
        if (label.isNull())
            continue;
        const QRect r(label->mapToGlobal(QPoint(0, 0)), label->size());
        if (global.x() < r.left() || global.x() > r.left() + r.width() || global.y() < r.top() ||
            global.y() > r.top() + r.height())
            continue;
        // The Uncategorized header has the empty id, which is passed on as no category.
        const std::optional<std::string_view> category =
            id.empty() ? std::nullopt : std::optional<std::string_view>(id);
        // The wiki is stored and the sidebar rebuilt only when the assignment is reported as done.
        // The rebuild waits for the timer, because the released entry is still handling its event.
        if (assign_page_category(wiki_, slug, category)) {
            changed();
            QTimer::singleShot(0, this, [this] { rebuild_sidebar(); });
        }
        return;
    }
}

// Dialogs are not modal and delete themselves when closed. The wiki can change while one is open,
// so the handlers behind the confirming buttons look the page up again by its slug and do not keep
// a pointer to it.
QDialog* ReaderWindow::make_dialog(const QString& title, int width, int height) {
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(false);
    dialog->setFixedSize(scaled(width, height));
    dialog->setStyleSheet(
        QString("QDialog { background:%1; } QLabel { color:%2; } "
                "QLineEdit, QPlainTextEdit { background:%3; color:%2; border:1px solid %4; }"
                "QRadioButton { color:%2; }")
            .arg(skin_.card_bg, skin_.text_main, skin_.bg, skin_.border));
    return dialog;
}

namespace {

// "Cancel" and the confirming button at the bottom right, the confirming one rightmost.
QPushButton* add_buttons(QDialog* dialog, QVBoxLayout* col, const QString& confirm,
                         bool centred = false) {
    // Call this after the other widgets have been added: the row goes below what is in the column,
    // and the check for a stretching widget sees only what is already there.
    auto* row = new QHBoxLayout;
    row->setSpacing(scaled(centred ? 12 : 8));
    row->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    auto* ok = new QPushButton(confirm);
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    if (centred)
        row->addStretch(1);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The buttons sit at the bottom: a text box above that fills the rest keeps them there,
    // otherwise empty space does.
    bool filled = false;
    for (int i = 0; i < col->count(); ++i)
        filled = filled || col->stretch(i) > 0;
    if (!filled)
        col->addStretch(1);
    col->addLayout(row);
    return ok;
}

QVBoxLayout* dialog_column(QDialog* dialog) {
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(scaled(16), scaled(16), scaled(16), scaled(16));
    col->setSpacing(scaled(6));
    return col;
}

}  // namespace

void ReaderWindow::open_category_dialog() {
    QDialog* dialog = make_dialog("Create category", 340, 150);
    dialog->setObjectName("codex-category-dialog");
    auto* col = dialog_column(dialog);
    auto* label = new QLabel("Category name");
    label->setStyleSheet(tag_style(skin_.text_dim, SANS, 10, true));
    auto* entry = new QLineEdit;
    entry->setFont(scaled_font(SANS, 11));
    auto* error = new QLabel;
    error->setObjectName("codex-dialog-error");
    error->setStyleSheet(tag_style(skin_.link_missing, SANS, 9));
    col->addWidget(label);
    col->addWidget(entry);
    col->addWidget(error);
    QPushButton* create = add_buttons(dialog, col, "Create");
    // A refused name leaves the dialog open with the message, so the user can correct it.
    // Otherwise the wiki is stored before the sidebar is built from it.
    auto run = [this, dialog, entry, error] {
        if (!add_category(wiki_, s(entry->text()))) {
            error->setText("Enter a unique category name.");
            return;
        }
        changed();
        dialog->close();
        rebuild_sidebar();
    };
    connect(create, &QPushButton::clicked, dialog, run);
    connect(entry, &QLineEdit::returnPressed, dialog, run);
    dialog->show();
    // The entry is also the timer's context object, so the call is dropped if the dialog and its
    // entry are gone before the 50 ms are over.
    QTimer::singleShot(50, entry, [entry] { entry->setFocus(); });
}

void ReaderWindow::open_revision_dialog(const std::string& slug) {
    QDialog* dialog = make_dialog("Ask Ondrel to add more", 420, 220);
    dialog->setObjectName("codex-revision-dialog");
    auto* col = dialog_column(dialog);
    auto* label = new QLabel("What should Ondrel add, expand, or fix on this page?");
    label->setWordWrap(true);
    label->setMaximumWidth(scaled(380));
    label->setStyleSheet(tag_style(skin_.text_main, SANS, 10, true));
    auto* box = new QPlainTextEdit;
    box->setFont(scaled_font(SANS, 10));
    box->setWordWrapMode(QTextOption::WordWrap);
    col->addWidget(label);
    box->setMinimumHeight(box->fontMetrics().lineSpacing() * 5 + scaled(10));
    col->addWidget(box, 1);
    QPushButton* ask = add_buttons(dialog, col, "Ask Ondrel");
    connect(ask, &QPushButton::clicked, dialog, [this, dialog, box, slug] {
        const std::string instruction = s(box->toPlainText().trimmed());
        // An empty or blank request does nothing and leaves the dialog open.
        if (instruction.empty())
            return;
        dialog->close();
        start_revision(slug, instruction);
    });
    dialog->show();
}

// Offers the sections that are not stubs, with the first one chosen. When there are none, no
// dialog appears.
void ReaderWindow::open_split_dialog(const std::string& slug) {
    const json* page = page_by_slug(slug);
    if (page == nullptr)
        return;
    // The index is the position in the full array, not in this list: if section 0 is a stub, the
    // first choice is section 1.
    std::vector<std::pair<size_t, QString>> eligible;  // (index, heading)
    const json& sections = array_field(*page, "sections");
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].is_object() && !is_stub(sections[i]))
            eligible.emplace_back(i, q(text_field(sections[i], "heading")));
    if (eligible.empty())
        return;
    QDialog* dialog = make_dialog("Split this page", 440, 380);
    dialog->setObjectName("codex-split-dialog");
    auto* col = dialog_column(dialog);
    auto* label = new QLabel("Move a section to its own page:");
    label->setStyleSheet(tag_style(skin_.text_main, SANS, 11, true));
    col->addWidget(label);
    auto* group = new QButtonGroup(dialog);
    auto* entry = new QLineEdit;
    for (size_t k = 0; k < eligible.size(); ++k) {
        const auto& [index, heading] = eligible[k];
        const QString shown = heading.isEmpty() ? QString("Untitled") : heading;
        auto* radio =
            new QRadioButton(QString("%1 (%2 words)").arg(shown).arg(word_count(sections[index])));
        radio->setFont(scaled_font(SANS, 10));
        // The button's id is the section's index, which checkedId hands to split_page later.
        group->addButton(radio, static_cast<int>(index));
        col->addWidget(radio);
        // Connected before the first button is checked below, so that checking it already fills in
        // the title. Choosing another section replaces whatever is in the title field.
        connect(radio, &QRadioButton::toggled, entry, [entry, heading = heading](bool on) {
            if (on)
                entry->setText(heading);
        });
        if (k == 0)
            radio->setChecked(true);
    }
    auto* title_label = new QLabel("New page title:");
    title_label->setStyleSheet(tag_style(skin_.text_dim, SANS, 10));
    entry->setFont(scaled_font(SANS, 10));
    auto* error = new QLabel;
    error->setObjectName("codex-dialog-error");
    error->setWordWrap(true);
    error->setStyleSheet(tag_style(skin_.link_missing, SANS, 9));
    col->addWidget(title_label);
    col->addWidget(entry);
    col->addWidget(error);
    QPushButton* split = add_buttons(dialog, col, "Split");
    connect(split, &QPushButton::clicked, dialog, [this, dialog, group, entry, error, slug] {
        json* source = page_by_slug(slug);
        if (source == nullptr || group->checkedId() < 0)
            return;
        const std::string title = s(entry->text().trimmed());
        // A blank title is passed as none, not as an empty string. `source` points into wiki_, so
        // it is not used again after this call.
        const std::optional<json> made =
            split_page(wiki_, *source, static_cast<size_t>(group->checkedId()),
                       title.empty() ? std::nullopt : std::optional<std::string_view>(title));
        // Nothing is stored when the split is refused. The dialog stays open for another title.
        if (!made) {
            error->setText("A page with that title already exists. Choose another title.");
            return;
        }
        changed();
        dialog->close();
        rebuild_sidebar();
        show_page(page_slug(*made));
    });
    dialog->show();
}

// The choice is kept in this reader's memory only and does not go into the wiki.
void ReaderWindow::dismiss_banner(const std::string& slug) {
    dismissed_banners_.insert(slug);
    // The close mark is a link in the page that will be replaced, so the new render waits until
    // the click has been handled. By then the user may be elsewhere, hence the check.
    QTimer::singleShot(0, this, [this, slug] {
        if (has_current_ && current_slug_ == slug)
            show_page(slug);
    });
}

// One dialog serves for adding and for editing: with an index the fields start with that section's
// content, without one they start empty and saving appends.
void ReaderWindow::open_section_editor(std::optional<size_t> index) {
    const json* page = current_page();
    if (page == nullptr)
        return;
    const json& sections = array_field(*page, "sections");
    // An index that no longer fits the page, or points to something that is not an object, opens
    // no dialog.
    if (index && (*index >= sections.size() || !sections[*index].is_object()))
        return;
    QDialog* dialog = make_dialog(index ? "Edit your section" : "Add your own section", 480, 420);
    dialog->setObjectName("codex-section-editor");
    auto* col = dialog_column(dialog);
    auto* heading_label = new QLabel("Heading:");
    heading_label->setStyleSheet(tag_style(skin_.text_dim, SANS, 10));
    auto* heading = new QLineEdit;
    heading->setObjectName("codex-section-heading");
    heading->setFont(scaled_font(SANS, 11));
    auto* body_label = new QLabel("Your notes (leave a blank line between paragraphs):");
    body_label->setStyleSheet(tag_style(skin_.text_dim, SANS, 10));
    auto* body = new QPlainTextEdit;
    body->setObjectName("codex-section-body");
    body->setFont(scaled_font(SANS, 10));
    body->setWordWrapMode(QTextOption::WordWrap);
    if (index) {
        const json& section = sections[*index];
        heading->setText(q(text_field(section, "heading")));
        QStringList paragraphs;
        for (const json& p : array_field(section, "paragraphs"))
            if (p.is_string())
                paragraphs << q(p.get_ref<const std::string&>());
        // Paragraphs are joined by a blank line, the mark at which split_paragraphs cuts them
        // apart again on saving.
        body->setPlainText(paragraphs.join("\n\n"));
    }
    col->addWidget(heading_label);
    col->addWidget(heading);
    col->addWidget(body_label);
    body->setMinimumHeight(body->fontMetrics().lineSpacing() * 12 + scaled(10));
    col->addWidget(body, 1);
    QPushButton* save = add_buttons(dialog, col, "Save");
    // Ties the dialog to the page it was opened on. The user may go to another page before saving.
    const std::string slug = current_slug_;
    connect(save, &QPushButton::clicked, dialog, [this, dialog, heading, body, index, slug] {
        json* target = page_by_slug(slug);
        if (target == nullptr)
            return;
        std::string title = s(heading->text().trimmed());
        if (title.empty())
            title = "Untitled section";
        json paragraphs = json::array();
        for (const std::string& p : split_paragraphs(body->toPlainText()))
            paragraphs.push_back(p);
        json& list = ensure_array(*target, "sections");
        if (index) {
            // The list may have become shorter since the dialog was opened. In that case nothing
            // is written and the dialog stays, which keeps the typed text.
            if (*index >= list.size() || !list[*index].is_object())
                return;
            // Just the heading and the paragraphs are replaced; other fields of the section, such
            // as its "mine" mark, stay.
            list[*index]["heading"] = title;
            list[*index]["paragraphs"] = paragraphs;
        } else {
            list.push_back(new_mine_section(title, paragraphs));
        }
        (*target)["updated"] = now_seconds();
        wiki_["updated_at"] = now_seconds();
        changed();
        dialog->close();
        show_page(slug);
    });
    dialog->show();
}

// Asks before removing a section. The dialog keeps the page's slug and the section's index, and
// both are checked again on confirmation.
void ReaderWindow::open_removal(size_t index) {
    const json* page = current_page();
    if (page == nullptr)
        return;
    const json& sections = array_field(*page, "sections");
    if (index >= sections.size() || !sections[index].is_object())
        return;
    std::string heading = text_field(sections[index], "heading");
    if (heading.empty())
        heading = "this section";
    QDialog* dialog = make_dialog("Remove section", 340, 150);
    dialog->setObjectName("codex-removal-dialog");
    auto* col = dialog_column(dialog);
    auto* question = new QLabel(q("Remove \"" + heading + "\"? This can't be undone."));
    question->setWordWrap(true);
    question->setMaximumWidth(scaled(300));
    question->setStyleSheet(tag_style(skin_.text_main, SANS, 10));
    col->addWidget(question);
    QPushButton* remove = add_buttons(dialog, col, "Remove", true);
    const std::string slug = current_slug_;
    connect(remove, &QPushButton::clicked, dialog, [this, dialog, index, slug] {
        json* target = page_by_slug(slug);
        if (target != nullptr) {
            json& list = ensure_array(*target, "sections");
            // The section may already be gone when the user confirms. Then nothing is stored, and
            // the dialog closes all the same.
            if (index < list.size()) {
                // Later sections move up by one: after removing 1 of 0, 1, 2, the former 2 is 1.
                // show_page below renders new links with the new positions.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
                (*target)["updated"] = now_seconds();
                wiki_["updated_at"] = now_seconds();
                changed();
            }
        }
        dialog->close();
        show_page(slug);
    });
    dialog->show();
}

// Collects the texts of the current page or of the whole wiki and hands them over as one sequence.
// Pages that are not written yet are left out.
void ReaderWindow::narrate(bool all) {
    SpeechOutput* speech = options_.context.speech;
    if (speech == nullptr)
        return;
    std::vector<std::pair<std::string, std::string>> items;  // (slug, text)
    auto consider = [&](const json& page) {
        if (!page.is_object() || !is_written(page))
            return;
        std::string text = narration_text(wiki_, page);
        if (!text.empty())
            items.emplace_back(page_slug(page), std::move(text));
    };
    if (all) {
        for (const json& page : wiki_["pages"])
            consider(page);
    } else if (const json* current = current_page()) {
        consider(*current);
    }
    // With nothing to read, a narration that is already running goes on; only the message changes.
    if (items.empty()) {
        narration_message_ = "There are no written pages to read yet.";
        rebuild_sidebar();
        return;
    }
    if (speech_session_) {
        // The member is emptied before the stop, so the old session is no longer the current one
        // when its last events come in.
        const std::shared_ptr<SpeechSession> old = std::move(speech_session_);
        old->stop();
    }
    // A new number for each narration. Events still queued from the one before carry the old
    // number, and poll_narration ignores them.
    const unsigned long token = ++narration_token_;
    narration_mode_ = all ? "all" : "page";
    const json* first = page_by_slug(items.front().first);
    narration_title_ = s(q(text_field(*first, "title")).trimmed());
    if (narration_title_.empty())
        narration_title_ = "Untitled page";
    narration_message_ = q("Preparing " + narration_title_ + " audio...");
    std::vector<std::string> texts;
    std::vector<std::string> slugs;
    for (auto& [slug, text] : items) {
        slugs.push_back(slug);
        texts.push_back(text);
    }
    // The callbacks may outlive the reader, so they hold the queue weakly and capture nothing else
    // of it. They only add events and leave the widgets to poll_narration.
    std::weak_ptr<EventQueue> queue = events_;
    speech_session_ = speech->speak_sequence_async(
        texts, "codex",
        [queue, token, slugs](int index) {
            // The index counts texts, and slugs has the same order, so it gives the page. An index
            // outside the list is ignored.
            if (auto q = queue.lock(); q && index >= 0 && index < static_cast<int>(slugs.size())) {
                std::lock_guard<std::mutex> hold(q->lock);
                q->events.push_back({true, token, slugs[static_cast<size_t>(index)], false, {}});
            }
        },
        [queue, token](bool stopped, std::optional<std::string> error) {
            if (auto q = queue.lock()) {
                std::lock_guard<std::mutex> hold(q->lock);
                q->events.push_back({false, token, {}, stopped, std::move(error)});
            }
        });
    rebuild_sidebar();
    // One chain of timers is enough. If the previous one is still running it goes on and serves
    // the new session too.
    if (!polling_) {
        polling_ = true;
        QTimer::singleShot(100, this, [this] { poll_narration(); });
    }
}

// Only asks the session to stop. It is kept until its end is reported, so the message stays on
// "Stopping" and the button remains until poll_narration sees that event.
void ReaderWindow::stop_narration() {
    narration_message_ = "Stopping narration...";
    if (speech_session_)
        speech_session_->stop();
    rebuild_sidebar();
}

// Runs every 100 ms while a session exists. It turns queued events into messages, page changes and
// the end of the session.
void ReaderWindow::poll_narration() {
    std::vector<NarrationEvent> events;
    {
        // The lock covers just the swap. The events are handled after it is released, so rendering
        // a page does not hold up the callbacks.
        std::lock_guard<std::mutex> hold(events_->lock);
        events.swap(events_->events);
    }
    for (NarrationEvent& event : events) {
        // Skips events of an earlier narration, and also those that follow the end of the current
        // one.
        if (event.token != narration_token_ || !speech_session_)
            continue;
        if (event.started) {
            const json* page = page_by_slug(event.slug);
            narration_title_ = page != nullptr ? text_field(*page, "title") : "";
            narration_message_ = q("Reading " + narration_title_ + "...");
            // When the whole wiki is read, the view follows the voice to the page being read. When
            // one page is read, the user can look at other pages without being taken back.
            if (narration_mode_ == "all" && (!has_current_ || current_slug_ != event.slug) &&
                page != nullptr)
                show_page(event.slug);
            else
                rebuild_sidebar();
        } else {
            speech_session_.reset();
            narration_mode_.clear();
            narration_title_.clear();
            // An error takes precedence over a stop; "complete" is shown only when neither was
            // reported.
            narration_message_ = event.error     ? "Ondrel could not finish the narration."
                                 : event.stopped ? "Narration stopped."
                                                 : "Narration complete.";
            rebuild_sidebar();
        }
    }
    // The chain continues as long as there is a session. Once there is none, clearing polling_
    // lets the next narrate start it again.
    if (speech_session_) {
        QTimer::singleShot(100, this, [this] { poll_narration(); });
    } else {
        polling_ = false;
    }
}

// A reader in its own window deletes itself when closed, so the returned pointer must not be used
// after that. An embedded one is left to its parent. The flag is read first, because options is
// moved into the reader.
ReaderWindow* open_reader(QWidget* parent, json wiki, ReaderOptions options) {
    const bool embedded = options.embedded;
    auto* reader = new ReaderWindow(parent, std::move(wiki), std::move(options));
    if (!embedded)
        reader->setAttribute(Qt::WA_DeleteOnClose);
    reader->show();
    return reader;
}

}  // namespace corvale::codex
