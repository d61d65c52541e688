#pragma once
// The right-click menus draw an item's key hint in a column of their own, right of the titles,
// only for a title and hint apart by one tab: spaces put the hint among the titles, and a second
// tab starts it off the column's edge.

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>

namespace quoteviewstest {

// The items of `menu` whose hint would stand out of the hint column.
inline QStringList hintsOutOfColumn(const QMenu& menu) {
    static const QRegularExpression inColumn(QStringLiteral("^\\S([^\\t]*\\S)?(\\t\\S+)?$"));
    static const QRegularExpression spacedHint(QStringLiteral("\\s{2,}"));
    QStringList out;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        const QString text = action->text();
        if (!inColumn.match(text).hasMatch() || spacedHint.match(text).hasMatch()) out << text;
    }
    return out;
}

}  // namespace quoteviewstest
