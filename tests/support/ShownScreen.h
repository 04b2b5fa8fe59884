#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace brevaro::test {

// A screen in a window of its own, as the app shows it: laid out at once, before its data.
struct ShownScreen
{
    ShownScreen(QQmlEngine &engine, const QUrl &file, QObject *model, QSize size = {390, 844})
    {
        window.resize(size);
        QQmlComponent component(&engine, file);
        item.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})));
        if (!item) {
            qWarning() << component.errorString();
            return;
        }
        item->setParentItem(window.contentItem());
        item->setSize(size);
        window.show();
    }

    // By object name, through the visual tree (repeaters' delegates are not QObject children).
    QQuickItem *find(const QString &name) const { return item ? find(item.get(), name) : nullptr; }
    static QQuickItem *find(QQuickItem *parent, const QString &name)
    {
        for (QQuickItem *child : parent->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QPoint centreOf(const QQuickItem *child) const
    {
        return child->mapToScene(QPointF(child->width() / 2, child->height() / 2)).toPoint();
    }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
};

} // namespace brevaro::test
