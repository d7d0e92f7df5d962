/*
 * Walks live widgets and reports screen rectangles and texts as JSON. codex_probe_snapshot
 * prepares the object, then collect fills it from the given window first and from visible share
 * dialogs after that, so for a repeated codex- name the window's control wins.
 */
#include "ui/codex/codex_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

namespace corvale::codex {

namespace {

json rect_of(const QWidget* w) {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    return json::array({p.x(), p.y(), w->width(), w->height()});
}

std::string text_of(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text().toStdString();
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text().toStdString();
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text().toStdString();
    return {};
}

void collect(const QWidget* root, json& out) {
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets sharing an object name get separate keys: "codex-x" with squad 7 becomes
        // "codex-x:7".
        std::string name = w->objectName().toStdString();
        // One Share button per squad row.
        if (const QVariant squad = w->property("squad"); squad.isValid())
            name += ":" + squad.toString().toStdString();
        if (!w->isVisible())
            continue;
        if (w->objectName() == "codex-tile") {
            out["tiles"].push_back(
                {{"game", w->property("game").toString().toStdString()}, {"rect", rect_of(w)}});
            continue;
        }
        // The reader gives this button no object name, so its label identifies it and must stay
        // equal to the one there.
        if (const auto* b = qobject_cast<const QAbstractButton*>(w);
            b != nullptr && b->text() == QString::fromUtf8("←  Back to Codex overview"))
            out["codex-reader-back"] = {{"rect", rect_of(w)}, {"text", text_of(w)}};
        if (name.rfind("codex-", 0) == 0 && !out.contains(name))
            out[name] = {{"rect", rect_of(w)}, {"text", text_of(w)}};
    }
}

}  // namespace

json codex_probe_snapshot(const QWidget* window) {
    json out = json::object();
    // Exists even when no tile is visible, as an empty array.
    out["tiles"] = json::array();
    if (window != nullptr)
        collect(window, out);
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "codex-share-dialog" && top->isVisible()) {
            // findChildren leaves out its root, so the dialog's own entry is written here.
            out["codex-share-dialog"] = {{"rect", rect_of(top)}, {"text", ""}};
            collect(top, out);
        }
    return out;
}

}  // namespace corvale::codex
