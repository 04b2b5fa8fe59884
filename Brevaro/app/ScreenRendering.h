#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QQmlEngine;

namespace brevaro {

class TorvaneStore;

// The screens the screenshot command knows: the window's layers and every screen of the catalog.
QStringList screenshotScreens();

// Fills the store with a signed-in demo user and the sign-in configuration, without a network.
void populateDemoState(TorvaneStore &store);

// Renders one screen offscreen into a PNG; a German error text on failure.
std::optional<QString> renderScreen(QQmlEngine &engine, const QString &screen, const QString &file);

} // namespace brevaro
