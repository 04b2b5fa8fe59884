#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QQmlEngine;
class QQuickItem;

namespace brevaro {

// What to render: a QML component, its initial (required) properties and the width it gets.
// A height of 0 takes the component's implicit height.
struct ComponentRendering
{
    QUrl component;
    QVariantMap properties;
    QSize size{390, 0};
    // Runs once the window is shown and before it is drawn for the image (waiting for loads the
    // component started); false when it did not get ready.
    std::function<bool()> ready;
    // Looks at the drawn item before it goes: a German error text fails the rendering.
    std::function<std::optional<QString>(QQuickItem &)> check;
    // Space around the component: a part drawn alone gets some; a whole screen fills the window,
    // so that it is laid out at the width the app's window gives it.
    int margin = 16;
};

// Runs the event loop until `done` holds; false when `limit` passed first. Rests a moment between
// rounds, so that the threads it waits for get the core.
bool processEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

// The URL of one of the shared components ("MetricLineChart").
QUrl sharedComponentUrl(const QString &name);

// Renders the component into a window of its own (offscreen works), waits for its first frame and
// writes the window's image as PNG to `file`, at the window's device pixel ratio. Drawn once the
// answers that worker threads owe have arrived (a part asks for its state when it is made) and its
// pictures have loaded: what the user sees a moment later. Returns a German error text on failure.
// The caller picks the scene graph backend.
std::optional<QString> renderComponentToPng(QQmlEngine &engine, const ComponentRendering &rendering,
                                            const QString &file);

} // namespace brevaro
