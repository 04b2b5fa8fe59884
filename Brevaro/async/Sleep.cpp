#include "async/Sleep.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <sys/timerfd.h>
#include <unistd.h>

namespace brevaro {

namespace {

// A one-shot timer on CLOCK_BOOTTIME: it counts the time the machine is suspended, so a wait that
// spans a suspend ends when it is due instead of one suspend too late. Closed with the object.
class ContinuousTimer
{
public:
    explicit ContinuousTimer(std::chrono::milliseconds duration)
        : m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        // A zero it_value would disarm the timer: wait at least a nanosecond.
        const auto wait = std::max<std::chrono::nanoseconds>(duration, std::chrono::nanoseconds(1));
        itimerspec timer{};
        timer.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        timer.it_value.tv_nsec = (wait % std::chrono::seconds(1)).count();
        if (timerfd_settime(m_fd, 0, &timer, nullptr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~ContinuousTimer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ContinuousTimer(const ContinuousTimer &) = delete;
    ContinuousTimer &operator=(const ContinuousTimer &) = delete;

    int descriptor() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token)
{
    throwIfStopped(token);
    OneShotEvent wake;
    const ContinuousTimer continuous(duration);
    // Without a timer descriptor (none left), an event-loop timer, which stops while suspended.
    QTimer fallback;
    std::unique_ptr<QSocketNotifier> notifier;
    if (continuous.descriptor() >= 0) {
        notifier = std::make_unique<QSocketNotifier>(continuous.descriptor(), QSocketNotifier::Read);
        QSocketNotifier *fired = notifier.get();
        // The descriptor stays readable once due: stop watching it, or the loop would spin.
        QObject::connect(fired, &QSocketNotifier::activated, [wake, fired]() mutable {
            fired->setEnabled(false);
            wake.set();
        });
    } else {
        fallback.setSingleShot(true);
        fallback.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fallback, &QTimer::timeout, [wake]() mutable { wake.set(); });
        fallback.start(std::max(duration, std::chrono::milliseconds(0)));
    }
    std::stop_callback onStop(token, [wake]() mutable { wake.set(); });
    co_await wake;
    throwIfStopped(token);
}

} // namespace brevaro
