#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QQmlApplicationEngine;

namespace brevaro {

// Times the splash around the session check at start: it shows for at least 0.9 s and at most
// 6 s, and goes when the check ends in between. Hidden once, never shown again.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(bool showsSplash READ showsSplash NOTIFY showsSplashChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString tagline READ tagline CONSTANT)

public:
    static constexpr std::chrono::milliseconds minimumDuration{900};
    static constexpr std::chrono::milliseconds maximumDuration{6000};

    explicit SplashController(Clock &clock, QObject *parent = nullptr);

    bool showsSplash() const { return m_showsSplash; }
    // Whether the window has shown its first frame. What lies behind the splash is built only
    // then, so that nothing holds that frame up.
    bool drawn() const { return m_drawn; }
    // Called before the engine loads the window: `drawn` then follows that window's first frame.
    void awaitFirstFrame(QQmlApplicationEngine &engine);
    // Runs `work` once the window's first frame is out (at once without a window to wait for, at
    // the latest when the splash goes): for what would hold that frame up, such as the first
    // request, which sets up the network.
    void whenDrawn(QObject *context, std::function<void()> work);
    static QString accessibleName() { return QStringLiteral("Brevaro startet"); }
    static QString productName() { return QStringLiteral("Brevaro"); }
    static QString tagline() { return QStringLiteral("Gesundheit klar verbunden"); }

    // The start-up sequence: awaits the session check, hides the splash by the rules above, then
    // starts `afterSplash` (the foreground refresh) once both the check and the minimum are over.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> sessionCheck, std::function<void()> afterSplash);

    void hide();

signals:
    void showsSplashChanged();
    void drawnChanged();

private:
    Clock &m_clock;
    bool m_showsSplash = true;
    bool m_drawn = false;
    bool m_awaitingFrame = false;
};

} // namespace brevaro
