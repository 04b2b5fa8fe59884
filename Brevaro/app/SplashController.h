#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <stop_token>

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
    // A window that never draws (started hidden) holds nothing back for longer than this.
    static constexpr std::chrono::milliseconds frameWaitLimit{2000};

    explicit SplashController(Clock &clock, QObject *parent = nullptr);
    ~SplashController() override;

    bool showsSplash() const { return m_showsSplash; }
    // Whether the window has shown its first frame; true when no frame is awaited, as for
    // `whenDrawn`. What lies behind the splash, and the splash's words, are built only then, so
    // that nothing holds that frame up.
    bool drawn() const { return m_drawn || !m_awaitingFrame; }
    // Called before the engine loads the window: `drawn` then follows that window's first frame,
    // or turns true after `frameWaitLimit` without one.
    void awaitFirstFrame(QQmlApplicationEngine &engine);
    // Runs `work` once the window's first frame is out (at once without a window to wait for, at
    // the latest when the splash goes or the wait's limit is over): for what would hold that frame
    // up, such as the first request, which sets up the network.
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
    static QCoro::Task<void> endFrameWaitAfterLimit(QPointer<SplashController> splash, Clock &clock,
                                                    std::stop_token stop);
    void setDrawn();

    Clock &m_clock;
    std::stop_source m_frameWait;
    bool m_showsSplash = true;
    bool m_drawn = false;
    bool m_awaitingFrame = false;
};

} // namespace brevaro
