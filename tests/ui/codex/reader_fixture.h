#pragma once
// A small wiki for the reader tests and helpers that find and follow the page view's spans.

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <string>

#include "core/codex/codex_model.h"
#include "ui/codex/codex_reader.h"

namespace corvale::codex::test {

// Three pages: a written one with every kind of section, a short written one, an outline.
inline json fixture_wiki() {
    json wiki = new_wiki("Elden Ring");
    json margit = new_page("Margit", "guide", "The gatekeeper of Stormveil.");
    margit["written"] = true;
    margit["facts"] = json::array({{{"label", "Region"}, {"value", "Limgrave"}}});
    margit["refs"] = json::array({{{"title", "Wiki"}, {"age", "2 days"}, {"url", "https://w/m"}},
                                  {{"title", "Bad"}, {"url", "javascript:alert(1)"}}});
    margit["sections"] = json::array(
        {{{"heading", "Overview"},
          {"paragraphs", {"He guards  [[stormveil   CASTLE]] for [[Godrick]].[1] Rumour.[7]"}},
          {"grounded", true}},
         {{"heading", "Tactics"}, {"paragraphs", {"Dodge late. See [[Morgott]]."}}},
         new_mine_section("My notes", json::array({"Use the bell."})),
         {{"heading", "Lore"}, {"paragraphs", {"Short."}}, {"summary_of", "margit-lore"}}});
    json castle = new_page("Stormveil Castle", "lore");
    castle["written"] = true;
    castle["sections"] =
        json::array({{{"heading", "Gate"}, {"paragraphs", {"A long climb."}}, {"grounded", true}}});
    json godrick =
        new_page("Godrick", "lore", "",
                 json::array({{{"heading", "Origins"}, {"outline", "A grafted lord."}}}));
    for (json* page : {&margit, &castle, &godrick})
        wiki["pages"].push_back(*page);
    return wiki;
}

// The href of the first span showing exactly `text`, or "".
inline QString anchor_for(const QTextBrowser* view, const QString& text) {
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.text() == text && !f.charFormat().anchorHref().isEmpty())
                return f.charFormat().anchorHref();
        }
    return {};
}

// The character format of the first fragment showing exactly `text`.
inline QTextCharFormat format_of(const QTextBrowser* view, const QString& text) {
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat();
    return {};
}

// Clicks the span showing `text` the way the view does.
inline bool click_span(QTextBrowser* view, const QString& text) {
    const QString href = anchor_for(view, text);
    if (href.isEmpty())
        return false;
    emit view->anchorClicked(QUrl(href));
    return true;
}

}  // namespace corvale::codex::test
