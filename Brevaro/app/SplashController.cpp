#include "app/SplashController.h"

#include "async/Errors.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>
#include <stop_token>
#include <utility>

namespace brevaro {
namespace {

QCoro::Task<void> hideAfterMaximum(QPointer<SplashController> splash, Clock &clock, std::stop_token stop)
{
    try {
        co_await clock.sleepFor(SplashController::maximumDuration, stop);
    } catch (const CancelledError &) {
        co_return;
    }
    if (splash && !stop.stop_requested())
        splash->hide();
}

} // namespace

SplashController::SplashController(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

SplashController::~SplashController()
{
    m_frameWait.request_stop();
}

QCoro::Task<void> SplashController::endFrameWaitAfterLimit(QPointer<SplashController> splash, Clock &clock,
                                                           std::stop_token stop)
{
    try {
        co_await clock.sleepFor(frameWaitLimit, stop);
    } catch (const CancelledError &) {
        co_return;
    }
    if (splash && !stop.stop_requested())
        splash->setDrawn();
}

void SplashController::setDrawn()
{
    if (m_drawn)
        return;
    m_drawn = true;
    m_frameWait.request_stop();
    emit drawnChanged();
}

void SplashController::hide()
{
    if (!m_showsSplash)
        return;
    m_showsSplash = false;
    emit showsSplashChanged();
}

void SplashController::awaitFirstFrame(QQmlApplicationEngine &engine)
{
    const bool wasDrawn = drawn();
    m_awaitingFrame = true;
    if (wasDrawn != drawn())
        emit drawnChanged();
    connect(&engine, &QQmlApplicationEngine::objectCreated, this, [this](QObject *root) {
        auto *window = qobject_cast<QQuickWindow *>(root);
        if (!window)
            return;
        // Queued: the signal may come from the render thread, and the frame is done when it arrives.
        connect(window, &QQuickWindow::frameSwapped, this, &SplashController::setDrawn,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }, Qt::SingleShotConnection);
    endFrameWaitAfterLimit(this, m_clock, m_frameWait.get_token());
}

void SplashController::whenDrawn(QObject *context, std::function<void()> work)
{
    if (drawn() || !m_showsSplash) {
        work();
        return;
    }
    // Also when the splash goes without a frame (a window started hidden), so nothing waits for good.
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    const auto runOnce = [pending] {
        if (const std::function<void()> run = std::exchange(*pending, {}))
            run();
    };
    connect(this, &SplashController::drawnChanged, context, runOnce, Qt::SingleShotConnection);
    connect(this, &SplashController::showsSplashChanged, context, runOnce, Qt::SingleShotConnection);
}

QCoro::Task<void> SplashController::run(std::function<QCoro::Task<void>()> sessionCheck,
                                        std::function<void()> afterSplash)
{
    QPointer<SplashController> self(this);
    Clock &clock = m_clock;
    std::stop_source maximum;
    QCoro::Task<void> minimumTimer = clock.sleepFor(minimumDuration, {});
    hideAfterMaximum(self, clock, maximum.get_token());
    try {
        co_await sessionCheck();
    } catch (...) {
        // The session check reports its own failures; the splash goes all the same.
    }
    co_await std::move(minimumTimer);
    maximum.request_stop();
    if (!self)
        co_return;
    hide();
    if (afterSplash)
        afterSplash();
}

} // namespace brevaro
