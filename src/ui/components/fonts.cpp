#include "ui/components/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace corvale {

void register_font_substitutes() {
    struct Substitute {
        const char* family;
        QStringList stand_ins;
    };
    const Substitute table[] = {
        {"Segoe UI", {"Open Sans", "Noto Sans", "DejaVu Sans"}},
        {"Consolas", {"DejaVu Sans Mono", "Noto Sans Mono"}},
        {"Georgia", {"DejaVu Serif", "Noto Serif"}},
    };
    for (const Substitute& s : table) {
        const QString family = QString::fromLatin1(s.family);
        // The real font wins where it exists (Windows).
        if (QFontDatabase::hasFamily(family))
            continue;
        QStringList present;
        for (const QString& candidate : s.stand_ins) {
            if (QFontDatabase::hasFamily(candidate))
                present << candidate;
        }
        QFont::removeSubstitutions(family);
        if (!present.isEmpty())
            QFont::insertSubstitutions(family, present);
    }
}

}  // namespace corvale
