// brevaro-demo-server: the server API with a seeded demo account on a loopback port.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "model/Iso8601.h"
#include "model/WholeFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <unistd.h>

using namespace brevaro;
using namespace brevaro::demo;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop (every change is in the state file before it is answered).
void quitOnSignals(QCoreApplication &app)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

[[noreturn]] void stop(const QString &message)
{
    std::fprintf(stderr, "brevaro-demo-server: %s\n", qPrintable(message));
    std::exit(2);
}

struct AccountOptions
{
    QCommandLineOption email;
    QCommandLineOption password;
    const char *passwordVariable;
};

// The option's value, else the environment's, else what was there.
void takeAccount(const QCommandLineParser &parser, const AccountOptions &account, QString &email, QString &password)
{
    if (parser.isSet(account.email))
        email = parser.value(account.email);
    const QString passwordFromEnvironment = qEnvironmentVariable(account.passwordVariable);
    if (parser.isSet(account.password))
        password = parser.value(account.password);
    else if (!passwordFromEnvironment.isEmpty())
        password = passwordFromEnvironment;
}

} // namespace

int main(int argc, char *argv[])
{
    brevaro::demo::keepFreedMemoryForAnswers();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevaro-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Der Brevaro-Demo-Server: die Server-Schnittstelle mit einem Demo-Konto."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port auf 127.0.0.1 (0: frei wählen)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption preferredPort(
        QStringLiteral("preferred-port"),
        QStringLiteral("Port auf 127.0.0.1, wenn er frei ist, sonst ein freier (statt --port)."), QStringLiteral("port"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Schreibt den gewählten Port in diese Datei, sobald der Server bereit ist."),
                                      QStringLiteral("datei"));
    const AccountOptions demo{
        {QStringLiteral("email"), QStringLiteral("E-Mail-Adresse des Demo-Kontos."), QStringLiteral("adresse")},
        {QStringLiteral("password"), QStringLiteral("Passwort des Demo-Kontos (sonst BREVARO_DEMO_PASSWORD oder die Vorgabe)."),
         QStringLiteral("passwort")},
        "BREVARO_DEMO_PASSWORD"};
    const AccountOptions member{
        {QStringLiteral("member-email"), QStringLiteral("E-Mail-Adresse des zweiten Kontos (ohne Administration)."),
         QStringLiteral("adresse")},
        {QStringLiteral("member-password"),
         QStringLiteral("Passwort des zweiten Kontos (sonst BREVARO_DEMO_MEMBER_PASSWORD; ohne Passwort keine Anmeldung)."),
         QStringLiteral("passwort")},
        "BREVARO_DEMO_MEMBER_PASSWORD"};
    const QCommandLineOption now(QStringLiteral("now"), QStringLiteral("Fester Zeitpunkt für die Demodaten und die Uhr."),
                                 QStringLiteral("zeitpunkt"));
    const QCommandLineOption stateFile(QStringLiteral("state-file"),
                                       QStringLiteral("Hält Uploads, Entscheidungen und Sitzungen in dieser Datei."),
                                       QStringLiteral("datei"));
    const QCommandLineOption sessionSeconds(QStringLiteral("session-seconds"),
                                            QStringLiteral("Gültigkeit einer Sitzung in Sekunden."), QStringLiteral("sekunden"));
    parser.addOptions({port, preferredPort, portFile, demo.email, demo.password, member.email, member.password, now, stateFile,
                       sessionSeconds});
    parser.process(app);

    const bool preferred = parser.isSet(preferredPort);
    bool portOk = false;
    const uint portNumber = parser.value(preferred ? preferredPort : port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        stop(QStringLiteral("%1 erwartet eine Zahl von 0 bis 65535.").arg(preferred ? u"--preferred-port" : u"--port"));

    DemoOptions options;
    takeAccount(parser, demo, options.email, options.password);
    takeAccount(parser, member, options.memberEmail, options.memberPassword);
    if (parser.isSet(now)) {
        options.now = parseIso8601(QStringView(parser.value(now)));
        if (!options.now)
            stop(QStringLiteral("--now erwartet einen Zeitpunkt wie 2026-03-01T08:00:00Z."));
    }
    options.stateFile = parser.value(stateFile);
    if (parser.isSet(sessionSeconds)) {
        bool ok = false;
        const qint64 seconds = parser.value(sessionSeconds).toLongLong(&ok);
        if (!ok || seconds < 0)
            stop(QStringLiteral("--session-seconds erwartet eine ganze Zahl ab 0."));
        options.sessionLifetime = std::chrono::seconds(seconds);
    }
    std::unique_ptr<DemoBackend> backend;
    try {
        backend = std::make_unique<DemoBackend>(std::move(options));
    } catch (const std::exception &error) {
        stop(QString::fromUtf8(error.what()));
    }
    DemoHttpServer server(*backend);
    quint16 chosen = server.listenOnLoopback(quint16(portNumber));
    if (chosen == 0 && preferred)
        chosen = server.listenOnLoopback(0);
    if (chosen == 0)
        stop(QStringLiteral("Port %1 auf 127.0.0.1 ist nicht frei.").arg(portNumber));

    if (parser.isSet(portFile)) {
        QString error;
        if (!writeWholeFile(parser.value(portFile), QByteArray::number(chosen) + '\n', &error))
            stop(QStringLiteral("Die Portdatei kann nicht geschrieben werden: %1").arg(error));
    }
    std::printf("brevaro-demo-server: %s\n", qPrintable(server.baseUrl().toString()));
    std::fflush(stdout);

    quitOnSignals(app);
    return app.exec();
}
