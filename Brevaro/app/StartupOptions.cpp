#include "app/StartupOptions.h"

#include <QCommandLineParser>

namespace brevaro {
namespace {

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption selfTest{QStringLiteral("self-test"),
                                QStringLiteral("Startet, zeichnet das erste Bild und endet; jede QML-Warnung ist ein Fehler.")};
    QCommandLineOption demoSignIn{QStringLiteral("demo-sign-in"),
                                  QStringLiteral("Meldet sich nach dem Start beim Demo-Konto des Servers an.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Zeichnet den Bildschirm mit den Demo-Daten in die PNG-Datei (Argument)."),
                                  QStringLiteral("bildschirm")};
    QCommandLineOption listScreens{QStringLiteral("list-screens"),
                                   QStringLiteral("Nennt die Bildschirme, die --screenshot kennt.")};
    QCommandLineOption requireRows{QStringLiteral("require-rows"),
                                   QStringLiteral("--screenshot scheitert, wenn der Bildschirm keine Zeile zeigt; "
                                                  "--list-screens nennt nur die Bildschirme, deren Listen die "
                                                  "Demo-Daten füllen.")};
    QCommandLineOption theme{QStringLiteral("theme"),
                             QStringLiteral("Farbschema der Bildschirmfotos: „light“ oder „dark“."),
                             QStringLiteral("schema")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Brevaro: Gesundheitsdaten, Schlaf und Training."));
        parser.addOptions({selfTest, demoSignIn, screenshot, listScreens, requireRows, theme});
        parser.addPositionalArgument(QStringLiteral("links"),
                                     QStringLiteral("Zu öffnende Links (torvane://…); bei --screenshot die PNG-Datei."),
                                     QStringLiteral("[links…]"));
    }
};

} // namespace

StartupOptions parseStartupOptions(const QStringList &arguments)
{
    Parser p;
    StartupOptions options;
    // The options that were understood count even beside an unknown one.
    if (!p.parser.parse(arguments))
        options.error = p.parser.errorText();
    options.help = p.parser.isSet(p.help);
    options.version = p.parser.isSet(p.version);
    options.selfTest = p.parser.isSet(p.selfTest);
    options.demoSignIn = p.parser.isSet(p.demoSignIn);
    options.listScreens = p.parser.isSet(p.listScreens);
    options.requireRows = p.parser.isSet(p.requireRows);
    QStringList positional = p.parser.positionalArguments();
    if (p.parser.isSet(p.screenshot)) {
        options.screenshotScreen = p.parser.value(p.screenshot);
        if (positional.size() == 1)
            options.screenshotFile = positional.takeFirst();
        else
            options.error = QStringLiteral("--screenshot braucht einen Bildschirm und eine PNG-Datei.");
    }
    if (p.parser.isSet(p.theme)) {
        options.theme = p.parser.value(p.theme);
        if (options.theme != u"light" && options.theme != u"dark")
            options.error = QStringLiteral("--theme kennt nur „light“ und „dark“.");
    }
    options.links = positional;
    return options;
}

QString startupHelpText()
{
    return Parser().parser.helpText();
}

} // namespace brevaro
