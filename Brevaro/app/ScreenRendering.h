#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QQmlEngine;

namespace brevaro {

class HealthPermissionModel;
class TorvaneStore;

// The screens the screenshot command knows: the window's layers, every screen of the catalog
// and the detail screens and sheets that a screen opens; or only those whose lists the demo data
// fills. The screenshot tests are made from these two lists.
QStringList screenshotScreens(bool onlyWithDemoRows = false);

struct Screenshot
{
    QString screen;
    QString file;
    // Fails when the screen shows no row of a list (the demo data has rows for it).
    bool requireRows = false;
    // "light" or "dark"; empty keeps the theme the app started in.
    QString theme;
};

// Renders one screen offscreen into a PNG from the store as it stands (signed in with the demo
// data), after the loads the screen starts and the answers it asks of worker threads have ended. A German error text on failure, also when
// the screen is still a placeholder or a text on it does not fit, is hard to read or shows a
// shortcut mark. The layer "health-access" is the health store's access page (`accessPage`) over the
// health bridge's request, which it opens in the store.
std::optional<QString> renderScreen(QQmlEngine &engine, const TorvaneStore &store, const Screenshot &shot,
                                    HealthPermissionModel *accessPage = nullptr);

} // namespace brevaro
