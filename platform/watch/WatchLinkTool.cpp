// brevaro-watchlink: either end of the watch connection on the command line, for tests and demos.
// Prints every arrival as one JSON line on standard output; sends what the options ask for.
#include "platform/watch/WatchLinkSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QTimer>

#include <cstdio>

namespace {

using namespace brevaro;

// Bytes print as text when they are UTF-8, lists and dictionaries element by element.
QJsonValue printable(const QVariant &value)
{
    // A QByteArray that holds invalid UTF-8 still prints as text, because QString::fromUtf8 puts
    // replacement characters where the bytes are invalid.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    // Nested dictionaries go through this function again, so bytes at any depth of a map print as
    // text too.
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), printable(it.value()));
        return object;
    }
    // Every other type, top-level lists included, goes through Qt's own conversion unchanged.
    return QJsonValue::fromVariant(value);
}

// Delegate callbacks print from the session's thread while main prints errors from the GUI thread.
// The mutex keeps each JSON line whole, and the flush lets a process reading the pipe see every
// line at once.
void print(const QString &kind, const QVariant &body)
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    const QJsonObject line{{QStringLiteral("kind"), kind}, {QStringLiteral("body"), printable(body)}};
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// KEY=TEXT, or KEY=@FILE for the file's bytes.
WatchDictionary dictionaryOf(const QStringList &pairs)
{
    WatchDictionary dictionary;
    for (const QString &pair : pairs) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = pair.left(equals);
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
        if (value.startsWith(u'@')) {
            QFile file(value.mid(1));
            dictionary.insert(key, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        } else {
            dictionary.insert(key, value);
        }
    }
    return dictionary;
}

// Only the did… callbacks are overridden, so the default receiveUserInfo and receiveFile count
// each item as taken once its line has been printed.
class Printer final : public WatchSessionDelegate
{
public:
    // Counting starts at 1, so -1 never matches and the tool does not end on user info.
    int expectedUserInfo = -1;
    int receivedUserInfo = 0;
    WatchDictionary replyWith;

    void activationDidComplete(WatchActivationState state, const QString &error) override
    {
        print(QStringLiteral("activation"), QVariantMap{{QStringLiteral("state"), int(state)},
                                                        {QStringLiteral("error"), error}});
    }
    void reachabilityDidChange(bool reachable) override { print(QStringLiteral("reachable"), reachable); }
    void didReceiveApplicationContext(const WatchDictionary &context) override
    {
        print(QStringLiteral("context"), context);
    }
    // Without --reply, a message that asked for an answer gets itself echoed back.
    void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply) override
    {
        print(QStringLiteral("message"), message);
        if (reply)
            reply(replyWith.isEmpty() ? message : replyWith);
    }
    void didReceiveUserInfo(const WatchDictionary &userInfo) override
    {
        print(QStringLiteral("userinfo"), userInfo);
        // This runs on the session's thread, so the exit is queued to the application's event
        // loop. It comes after the print, so the last user info always appears before the tool
        // ends.
        if (++receivedUserInfo == expectedUserInfo)
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    void didReceiveFile(const QString &file, const WatchDictionary &metadata) override
    {
        // The size is read while the callback runs because, by the delegate contract, the file
        // exists only until it returns.
        QFile in(file);
        const qint64 size = in.size();
        print(QStringLiteral("file"), QVariantMap{{QStringLiteral("metadata"), metadata},
                                                  {QStringLiteral("size"), size}});
    }
    void didFinishFileTransfer(const WatchFileTransfer &transfer, const QString &error) override
    {
        print(QStringLiteral("file-sent"), QVariantMap{{QStringLiteral("metadata"), transfer.metadata},
                                                       {QStringLiteral("error"), error}});
    }
};

} // namespace

// The delegate is set before activate(), as WatchSession requires. Context and message wait on
// timers for activation and reachability, while user info and files are queued straight away,
// since the spool keeps them until they can go.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("brevaro-watchlink"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ein Ende der Watch-Verbindung: zeigt, was ankommt, und sendet, "
                                                    "was die Optionen nennen."));
    parser.addHelpOption();
    const QCommandLineOption end(QStringLiteral("end"), QStringLiteral("phone oder watch"), QStringLiteral("ende"),
                                 QStringLiteral("phone"));
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Name oder Pfad des Sockets"),
                                    QStringLiteral("name"), LocalSocketTransport::defaultServerName());
    const QCommandLineOption spool(QStringLiteral("spool"), QStringLiteral("Zwischenspeicher-Ordner"),
                                   QStringLiteral("ordner"));
    const QCommandLineOption context(QStringLiteral("context"), QStringLiteral("Kontext-Eintrag KEY=TEXT oder KEY=@DATEI"),
                                     QStringLiteral("eintrag"));
    const QCommandLineOption message(QStringLiteral("message"), QStringLiteral("Nachricht mit Antwort, KEY=TEXT"),
                                     QStringLiteral("eintrag"));
    const QCommandLineOption userInfo(QStringLiteral("userinfo"), QStringLiteral("User-Info, KEY=TEXT"),
                                      QStringLiteral("eintrag"));
    const QCommandLineOption series(QStringLiteral("userinfo-series"),
                                    QStringLiteral("Stellt N User-Infos {\"n\": 1…N} in die Schlange"),
                                    QStringLiteral("n"));
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("Überträgt eine Datei"), QStringLiteral("pfad"));
    const QCommandLineOption metadata(QStringLiteral("metadata"), QStringLiteral("Metadaten der Datei, KEY=TEXT"),
                                      QStringLiteral("eintrag"));
    const QCommandLineOption replyWith(QStringLiteral("reply"), QStringLiteral("Antwort auf Nachrichten, KEY=TEXT"),
                                       QStringLiteral("eintrag"));
    const QCommandLineOption expect(QStringLiteral("expect-userinfo"),
                                    QStringLiteral("Endet nach N empfangenen User-Infos"), QStringLiteral("n"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Endet nach so vielen ms"),
                                       QStringLiteral("ms"));
    parser.addOptions({end, socket, spool, context, message, userInfo, series, file, metadata, replyWith, expect, quitAfter});
    parser.process(app);

    // Any value other than exactly "watch" selects the phone end.
    const auto which = parser.value(end) == u"watch" ? WatchLinkSession::End::watch : WatchLinkSession::End::phone;
    const QString folder = parser.isSet(spool) ? parser.value(spool) : WatchLinkSession::defaultSpoolFolder(which);
    auto session = WatchLinkSession::local(which, folder, parser.value(socket));
    Printer printer;
    // A non-numeric value converts to 0, which the counter never equals, so such a value acts like
    // leaving the option out.
    printer.expectedUserInfo = parser.isSet(expect) ? parser.value(expect).toInt() : -1;
    printer.replyWith = dictionaryOf(parser.values(replyWith));
    session->setDelegate(&printer);
    session->activate();

    if (parser.isSet(context)) {
        // Sent once the session is activated.
        auto *activated = new QTimer(&app);
        activated->setInterval(20);
        // The lambda captures session and parser by reference; both outlive app.exec(), the only
        // time the timer can fire.
        QObject::connect(activated, &QTimer::timeout, &app, [&, activated] {
            if (session->activationState() != WatchActivationState::activated)
                return;
            activated->stop();
            // Every --context pair goes into one dictionary, sent a single time because the timer
            // stops first.
            if (const auto error = session->updateApplicationContext(dictionaryOf(parser.values(context))))
                print(QStringLiteral("error"), *error);
        });
        activated->start();
    }
    // What the session refuses to queue is named, as the programs report it.
    for (const QString &item : parser.values(userInfo)) {
        if (const auto error = session->transferUserInfo(dictionaryOf({item})))
            print(QStringLiteral("error"), QStringLiteral("User-Info „%1“ nicht vorgemerkt: %2").arg(item, *error));
    }
    // Without the option, value() is empty and toInt() gives 0, so the loop does not run; "3"
    // queues {"n":1}, {"n":2}, {"n":3}.
    const int count = parser.value(series).toInt();
    for (int i = 1; i <= count; ++i) {
        if (const auto error = session->transferUserInfo({{QStringLiteral("n"), i}}))
            print(QStringLiteral("error"), QStringLiteral("User-Info %1 nicht vorgemerkt: %2").arg(i).arg(*error));
    }
    // transferFile gives no transfer when the file is unreadable or too large; a copy that fails
    // later shows up only as a file-sent line with an error.
    if (parser.isSet(file) && !session->transferFile(parser.value(file), dictionaryOf(parser.values(metadata))))
        print(QStringLiteral("error"), QStringLiteral("Die Datei „%1“ lässt sich nicht übertragen.").arg(parser.value(file)));
    if (parser.isSet(message)) {
        // Sent once the other end is there.
        auto *poll = new QTimer(&app);
        poll->setInterval(50);
        // Polls every 50 ms; the first tick that finds the peer reachable stops the timer, so the
        // message goes once even when reachability drops again.
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            if (!session->isReachable())
                return;
            poll->stop();
            session->sendMessage(
                dictionaryOf(parser.values(message)),
                [](const WatchDictionary &reply) { print(QStringLiteral("reply"), reply); },
                [](const QString &error) { print(QStringLiteral("error"), error); });
        });
        poll->start();
    }
    // A non-numeric value gives 0 ms, which ends the tool on the first turn of the event loop.
    if (parser.isSet(quitAfter))
        QTimer::singleShot(parser.value(quitAfter).toInt(), &app, [] { QCoreApplication::exit(0); });
    const int status = app.exec();
    // Ended before the printer goes: nothing arrives (and is acknowledged) that is not printed.
    session->stop();
    return status;
}
