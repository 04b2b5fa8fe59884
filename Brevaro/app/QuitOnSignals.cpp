#include "app/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace brevaro {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's end the handler writes to: the only thing a signal handler may safely do is a write.
int wakeUp = -1;

void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(wakeUp, &byte, 1);
    errno = saved;
}

} // namespace

void quitOnSignals()
{
    if (wakeUp >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Signale können nicht abgefangen werden: %s", std::strerror(errno));
        return;
    }
    wakeUp = ends[1];
    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [reading = ends[0]] {
        char byte = 0;
        while (::read(reading, &byte, 1) > 0) {
        }
        // Should the quit hang, the next signal ends the program the hard way.
        for (const int number : handledSignals)
            std::signal(number, SIG_DFL);
        // Ends the event loop without asking the windows, as a session's end cannot be refused.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace brevaro
