#include "ui/ComponentRenderer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include "async/PendingAnswers.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"

#include <cmath>
#include <memory>

namespace brevaro {

namespace {

// Pictures load off the GUI thread: an image still loading is drawn once it has arrived.
bool imagesLoading(const QQuickItem *item)
{
    // QQuickImageBase::Loading.
    constexpr int loading = 2;
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == loading)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), imagesLoading);
}

} // namespace

bool processEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QUrl sharedComponentUrl(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Ui/") + name + QStringLiteral(".qml"));
}

std::optional<QString> renderComponentToPng(QQmlEngine &engine, const ComponentRendering &rendering,
                                            const QString &file)
{
    QQmlComponent component(&engine, rendering.component);
    if (component.isError())
        return QStringLiteral("Die Ansicht konnte nicht geladen werden: ") + component.errorString();

    QQuickWindow window;
    // The page behind the component and the controls' palette in the current colour theme.
    applyPalette(window, appPalette(AppColors::theme()));
    window.setColor(AppColors::pageBackground());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(rendering.properties));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item)
        return QStringLiteral("Die Ansicht konnte nicht erzeugt werden: ") + component.errorString();

    const int margin = rendering.margin;
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(margin, margin));
    item->setWidth(rendering.size.width() - 2 * margin);
    const bool fixedHeight = rendering.size.height() > 0;
    if (fixedHeight)
        item->setHeight(rendering.size.height() - 2 * margin);
    window.resize(rendering.size.width(), fixedHeight ? rendering.size.height() : 2 * margin + 1);
    window.show();
    if (rendering.ready && !rendering.ready())
        return QStringLiteral("Die Ansicht ist nicht fertig geladen.");
    // A part made with the view may have asked a worker for its state (the Apple Health card asks
    // the health store): the picture shows the answer, as the user sees it a moment later.
    if (!processEventsUntil([] { return pendingAnswers() == 0; }, std::chrono::seconds(20)))
        return QStringLiteral("Die Ansicht wartet noch auf eine Antwort.");
    processEventsUntil([item] { return !imagesLoading(item); }, std::chrono::seconds(10));
    if (!fixedHeight) {
        // Positioners settle their implicit size while the first frame is prepared: draw once,
        // then fit the window to the item's final height.
        window.grabWindow();
        window.resize(rendering.size.width(), int(std::ceil(item->height())) + 2 * margin);
    }

    const QImage image = window.grabWindow();
    if (image.isNull())
        return QStringLiteral("Die Ansicht konnte nicht gezeichnet werden.");
    // Written before the check, so that a failed check leaves the picture of the fault.
    if (!image.save(file, "PNG"))
        return QStringLiteral("Das Bild konnte nicht gespeichert werden: ") + file;
    if (rendering.check) {
        if (auto error = rendering.check(*item))
            return error;
    }
    item->setParentItem(nullptr);
    object.reset();
    return std::nullopt;
}

} // namespace brevaro
