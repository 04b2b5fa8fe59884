#include "app/SelfTest.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    const bool selfTest = brevaro::SelfTest::requested(argc, argv);
    if (selfTest)
        brevaro::SelfTest::install();

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(QStringLiteral("BrevaroWatch"));
    // German text, German numbers and dates, the phone's controls.
    brevaro::useAppLocale();
    brevaro::useAppStyle();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Brevaro/Watch/qml/WatchMain.qml")));
    if (selfTest)
        brevaro::SelfTest::finishAfterFirstFrame(engine);
    return app.exec();
}
