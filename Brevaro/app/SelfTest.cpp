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
#include <utility>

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
long long monotonicNanoseconds()
{
    return static_cast<long long>(
        std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count());
}

bool loaderReady(const QObject *loader)
{
    constexpr int ready = 1; // Loader.Ready
    return loader && loader->property("status").toInt() == ready;
}

// With BREVARO_SELF_TEST_UNTIL_SIGN_IN set, the check goes on after the first frame (the splash's
// mark) to the frame that shows the complete splash (mark and words) and to the one that shows
// the screen behind the splash usable (the splash faded out, the root view and its screen built),
// prints when each was out and quits after the last.
void reportStartMilestones(QQuickWindow *window)
{
    QObject *splash = window->findChild<QObject *>(QStringLiteral("splash"));
    QObject *words = window->findChild<QObject *>(QStringLiteral("splashWords"));
    const auto contents = window->findChildren<QObject *>(QStringLiteral("rootContent"));
    const bool complete = loaderReady(words);
    const bool usable = splash && !splash->property("visible").toBool() && contents.size() >= 2
        && std::all_of(contents.begin(), contents.end(), loaderReady);
    static bool completeReported = false;
    if (complete && !std::exchange(completeReported, true))
        std::fprintf(stderr, "self-test: splash complete at %lld ns\n", monotonicNanoseconds());
    if (usable) {
        std::fprintf(stderr, "self-test: screen usable at %lld ns\n", monotonicNanoseconds());
        QTimer::singleShot(0, [] { QCoreApplication::exit(finish()); });
        return;
    }
    // What the next check waits for asks for the frame after it.
    for (QObject *watched : window->findChildren<QObject *>()) {
        if (watched == splash)
            QObject::connect(watched, SIGNAL(visibleChanged()), window, SLOT(requestUpdate()), Qt::UniqueConnection);
        else if (watched == words || watched->objectName() == u"rootContent")
            QObject::connect(watched, SIGNAL(statusChanged()), window, SLOT(requestUpdate()), Qt::UniqueConnection);
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window] { reportStartMilestones(window); },
                     Qt::SingleShotConnection);
}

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
                         if (qEnvironmentVariableIsSet("BREVARO_SELF_TEST_UNTIL_SIGN_IN"))
                             reportStartMilestones(window);
                         else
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
