#include "app/SelfTest.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace brevaro {
namespace {

std::atomic<int> problems{0};
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // QtInfoMsg sorts above QtWarningMsg in the enum, so compare the types one by one.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ++problems;
    if (previousHandler)
        previousHandler(type, context, message);
}

long long processCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval &t) { return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

int finish()
{
    const int count = problems.load();
    if (count > 0)
        std::fprintf(stderr, "self-test: %d QML warning(s) or error(s)\n", count);
    return count > 0 ? 1 : 0;
}

} // namespace

bool SelfTest::requested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--self-test") == 0)
            return true;
    }
    return false;
}

namespace {

// The screens behind the splash are built after the first frame; the check covers them too, so it
// ends only once they are built and drawn.
void finishOnceBuilt(QQuickWindow *window)
{
    // The root view's loader (not yet started at the first frame), and the one inside it.
    constexpr int notStarted = 0; // Loader.Null
    constexpr int loading = 2;    // Loader.Loading
    const auto contents = window->findChildren<QObject *>(QStringLiteral("rootContent"));
    const auto stillLoading = std::find_if(contents.begin(), contents.end(), [](const QObject *content) {
        const int status = content->property("status").toInt();
        return status == notStarted || status == loading;
    });
    if (stillLoading == contents.end()) {
        QTimer::singleShot(0, [] { QCoreApplication::exit(finish()); });
        return;
    }
    QObject::connect(*stillLoading, SIGNAL(statusChanged()), window, SLOT(requestUpdate()), Qt::UniqueConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window,
                     [window] { finishOnceBuilt(window); }, Qt::SingleShotConnection);
}

} // namespace

void SelfTest::install()
{
    previousHandler = qInstallMessageHandler(recordMessage);
}

void SelfTest::finishAfterFirstFrame(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    if (roots.isEmpty()) {
        ++problems;
        QTimer::singleShot(0, [] { QCoreApplication::exit(finish()); });
        return;
    }
    auto *window = qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        ++problems;
        QTimer::singleShot(0, [] { QCoreApplication::exit(finish()); });
        return;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, window,
                     [window] {
                         // On the system's monotonic clock, which the start-up benchmark reads too,
                         // with the CPU time the process (all its threads) has used so far.
                         const auto now = std::chrono::steady_clock::now().time_since_epoch();
                         std::fprintf(stderr, "self-test: frame at %lld ns after %lld us of CPU\n",
                                      static_cast<long long>(std::chrono::nanoseconds(now).count()),
                                      static_cast<long long>(processCpuMicroseconds()));
                         finishOnceBuilt(window);
                     },
                     Qt::SingleShotConnection);
    // Called later than the first frame, a frame must still come.
    window->requestUpdate();
    // A window that never renders is a failure too, not a hang.
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "self-test: no frame was rendered\n");
        ++problems;
        QCoreApplication::exit(finish());
    });
}

void SelfTest::fail(const QString &reason)
{
    std::fprintf(stderr, "self-test: %s\n", qPrintable(reason));
    ++problems;
}

int SelfTest::problemCount()
{
    return problems.load();
}

} // namespace brevaro
