// The yardstick of bench_coldstart: a bare Qt Quick window that reports its first frame the way
// `Brevaro --self-test` does, then quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 390; height: 844; visible: true; color: \"#f2f2f7\" }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL + usage.ru_utime.tv_usec
                            + usage.ru_stime.tv_usec;
        std::fprintf(stderr, "self-test: frame at %lld ns after %lld us of CPU\n",
                     static_cast<long long>(std::chrono::nanoseconds(now).count()), cpu);
        QTimer::singleShot(0, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
    return app.exec();
}
