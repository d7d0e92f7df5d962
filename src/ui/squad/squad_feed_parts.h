/*
 * Inline, stateless helpers that turn squad feed data into Qt values: text, colours, padded cards
 * and screenshot pixmaps. The attachment readers answer absent fields with a usable result, such
 * as false or a default, and a screenshot that can't be decoded gives an empty optional plus a
 * reason.
 */
#pragma once
// Small builders the Squad feed's two source files share.

#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/codex/codex_share_client.h"
#include "core/codex/codex_store.h"
#include "core/services/service_result.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "platform/time_zone.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_reader.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/ui_scale.h"
#include "ui/squad/squad_feed.h"
#include "ui/squad/squad_widgets.h"

namespace corvale {

namespace squad_feed_parts {

inline QString q(const std::string& text) {
    return shown_text(text);
}

inline QColor c(std::string_view token) {
    return qcolor(token);
}

// Sizes are design pixels: pad and spacing are scaled here, while radius goes to the frame as
// given. The layout belongs to the frame, so callers add children through it and must not delete
// it.
inline FocusedFrame* card(QWidget* parent, std::string_view fill, int radius,
                          std::string_view border, bool vertical = true, int pad = 10,
                          int spacing = 4) {
    auto* f = new FocusedFrame(parent, c(fill), radius, 1, c(border));
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(f))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(f));
    l->setContentsMargins(scaled(pad), scaled(pad), scaled(pad), scaled(pad));
    l->setSpacing(scaled(spacing));
    return f;
}

inline std::string counted(long long count, std::string_view singular) {
    return count_text(count, singular);
}

// The screenshot of an `image` attachment fitted into 220 x 160, never enlarged.
inline std::optional<QPixmap> decode_screenshot(const std::string& b64, std::string* reason) {
    // Without the abort option Qt skips invalid characters and returns whatever decodes, so bad
    // data would go unnoticed here.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *reason = "the data is not valid Base64";
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(*decoded)) {
        *reason = "the data is not an image";
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    const int max_w = scaled(220), max_h = scaled(160);
    // At scale 1 an 880 x 320 image gives 0.25 and 0.5; the smaller, 0.25, yields 220 x 80.
    const double factor =
        std::min({1.0, double(max_w) / image.width(), double(max_h) / image.height()});
    if (factor < 1.0) {
        // Adding 0.5 rounds to the nearest pixel. A 4400 x 5 image has factor 0.05, so its height
        // comes out as 0 and is raised to 1.
        const int w = std::max(1, int(image.width() * factor + 0.5));
        const int h = std::max(1, int(image.height() * factor + 0.5));
        image = resize_lanczos(image, w, h).convertToFormat(QImage::Format_RGB888);
    }
    return QPixmap::fromImage(image);
}

// Walks talent_tree_diagram, tree and nodes, and stops with false at the first level that is
// missing or has the wrong type.
inline bool talent_tree_has_nodes(const json& attachment) {
    const auto tree = attachment.find("talent_tree_diagram");
    if (tree == attachment.end() || !tree->is_object())
        return false;
    const auto inner = tree->find("tree");
    if (inner == tree->end() || !inner->is_object())
        return false;
    const auto nodes = inner->find("nodes");
    return nodes != inner->end() && nodes->is_array() && !nodes->empty();
}

// A saved build entry from a build attachment, with the entry's defaults.
inline json build_entry_from(const json& attachment) {
    // Starts from a full copy, so keys not handled below carry over. The attachment must be a JSON
    // object, as erasing by key throws otherwise.
    json entry = attachment;
    entry.erase("kind");
    const auto text_or = [&](const char* key, const char* fallback) {
        const std::string value = json_string(attachment, key, "");
        entry[key] = value.empty() ? std::string(fallback) : value;
    };
    text_or("title", "Untitled build");
    text_or("game_name", "General");
    entry["question"] = json_string(attachment, "question", "");
    entry["answer"] = json_string(attachment, "answer", "");
    // contains comes first because operator[] on a const object must not be given a missing key.
    if (!attachment.contains("sources") || !attachment["sources"].is_array())
        entry["sources"] = json::array();
    // Null marks an absent diagram, so the key exists in the entry either way.
    for (const char* key : {"loadout_diagram", "talent_tree_diagram"})
        if (!attachment.contains(key) || !attachment[key].is_object())
            entry[key] = nullptr;
    return entry;
}

}  // namespace squad_feed_parts

}  // namespace corvale
