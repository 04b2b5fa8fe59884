#include "async/Sleep.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QTimer>

namespace brevaro {

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token)
{
    throwIfStopped(token);
    OneShotEvent wake;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [wake]() mutable { wake.set(); });
    std::stop_callback onStop(token, [wake]() mutable { wake.set(); });
    timer.start(std::max(duration, std::chrono::milliseconds(0)));
    co_await wake;
    throwIfStopped(token);
}

} // namespace brevaro
