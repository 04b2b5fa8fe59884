#include "app/SelfTest.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char *argv[])
{
    const bool selfTest = brevaro::SelfTest::requested(argc, argv);
    if (selfTest)
        brevaro::SelfTest::install();

    // QApplication rather than QGuiApplication: the charts need the widgets module at run time.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Brevaro/App/qml/Main.qml")));
    if (selfTest)
        brevaro::SelfTest::finishAfterFirstFrame(engine);
    return app.exec();
}
