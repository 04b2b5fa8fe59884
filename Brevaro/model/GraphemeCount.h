#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace brevaro {

// User-perceived characters (grapheme clusters): "👍🏽" is one, as the password rule counts them.
inline int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace brevaro
