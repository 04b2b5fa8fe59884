#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brevaro {

// How the program was asked to start. Read before the application object exists, because the
// headless modes choose the window system.
struct StartupOptions
{
    // `--self-test`: quit after the first frame, failing on any QML warning.
    bool selfTest = false;
    // `--demo-sign-in`: sign in to the server's demo account once started (with --self-test: and
    // quit after the first frame that shows its data).
    bool demoSignIn = false;
    // `--list-screens`: print the names the screenshot command knows.
    bool listScreens = false;
    // `--screenshot SCREEN FILE.png`: render one screen, signed in with the demo data.
    QString screenshotScreen;
    QString screenshotFile;
    // `--require-rows`: the screenshot fails when the screen shows no list row; with
    // `--list-screens`, only the screens whose lists the demo data fills are named.
    bool requireRows = false;
    // `--theme light|dark`: the colour theme the screenshot is drawn in (else the desktop's).
    QString theme;
    bool help = false;
    bool version = false;
    // Links to open (torvane://…, https://…).
    QStringList links;
    // Set when the arguments make no sense: a German text for the user.
    std::optional<QString> error;

    bool screenshot() const { return !screenshotScreen.isEmpty(); }
    // Modes that draw nothing on screen and must not meet a running instance.
    bool headless() const { return screenshot() || listScreens; }
    bool interactive() const { return !selfTest && !headless(); }
};

StartupOptions parseStartupOptions(const QStringList &arguments);

// The text --help prints.
QString startupHelpText();

} // namespace brevaro
