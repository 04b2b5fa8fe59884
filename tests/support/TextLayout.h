#pragma once

// Checks on the texts of a drawn screen that a warning-free rendering does not catch.

#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <optional>

namespace brevaro::test {

inline void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        texts << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// No written text runs into another (a legend over the axis labels).
inline std::optional<QString> textsApart(QQuickItem &root)
{
    QList<QQuickItem *> texts;
    collectTexts(&root, texts);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Half a pixel of the line's leading may touch.
        const QRectF a = texts[i]->mapRectToScene(QRectF(0, 0, texts[i]->width(), texts[i]->height())).adjusted(0.5, 0.5, -0.5, -0.5);
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF b = texts[j]->mapRectToScene(QRectF(0, 0, texts[j]->width(), texts[j]->height()));
            if (a.intersects(b))
                return QStringLiteral("„%1“ liegt über „%2“").arg(texts[i]->property("text").toString(),
                                                                   texts[j]->property("text").toString());
        }
    }
    return std::nullopt;
}

// No text is drawn wider than the room it was given, unless it is cut off with an ellipsis: a name
// that neither wraps nor elides runs into what stands beside it.
inline std::optional<QString> textsFit(QQuickItem &root)
{
    QList<QQuickItem *> texts;
    collectTexts(&root, texts);
    for (QQuickItem *text : std::as_const(texts)) {
        const bool elides = text->property("elide").toInt() != Qt::ElideNone;
        if (!elides && text->property("contentWidth").toReal() > text->width() + 1)
            return QStringLiteral("„%1“ ist breiter als sein Platz (%2 statt %3 px)")
                .arg(text->property("text").toString())
                .arg(text->property("contentWidth").toReal())
                .arg(text->width());
    }
    return std::nullopt;
}

} // namespace brevaro::test
