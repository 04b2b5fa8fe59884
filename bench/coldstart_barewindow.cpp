// The yardstick of bench_coldstart: a bare Qt Quick window that reports its first frame the way
// `Brevaro --self-test` does, then quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>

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
        std::fprintf(stderr, "self-test: frame at %lld ns\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        QTimer::singleShot(0, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
    return app.exec();
}
