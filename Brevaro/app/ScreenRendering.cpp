#include "app/ScreenRendering.h"

#include "app/ScreenCatalog.h"
#include "store/TorvaneStore.h"
#include "ui/ComponentRenderer.h"

namespace brevaro {
namespace {

const QString layerPrefix = QStringLiteral("qrc:/qt/qml/Brevaro/App/");

// Layers of the window that are no screen of the catalog, and their files.
const QList<QPair<QString, QString>> layers{
    {QStringLiteral("splash"), QStringLiteral("SplashView.qml")},
    {QStringLiteral("shield"), QStringLiteral("PrivacyShield.qml")},
    {QStringLiteral("login"), QStringLiteral("LoginView.qml")},
    {QStringLiteral("consent"), QStringLiteral("ConsentPrompt.qml")},
    {QStringLiteral("tabs"), QStringLiteral("MainTabView.qml")},
};

} // namespace

QStringList screenshotScreens()
{
    QStringList screens;
    for (const auto &[name, file] : layers)
        screens << name;
    screens << ScreenCatalog::screenIds();
    return screens;
}

void populateDemoState(TorvaneStore &store)
{
    store.setUser(TorvaneUser{QStringLiteral("demo-user"), std::nullopt, QStringLiteral("demo@brevaro.example"),
                              QStringLiteral("Demo"), QStringLiteral("admin"), std::nullopt});
    PublicAuthConfig config;
    config.instanceName = QStringLiteral("Brevaro Demo");
    config.passwordLoginEnabled = true;
    config.passwordRegistrationEnabled = true;
    config.magicLinkEnabled = true;
    config.magicLinkConfigured = true;
    config.demoMode = true;
    store.setAuthConfig(config);
    store.setDemoModeAvailable(true);
    store.setStatus(QStringLiteral("Bereit"));
    store.setConsents({ConsentStatus{QStringLiteral("health_data"), QStringLiteral("Gesundheitsdaten verarbeiten"),
                                     QStringLiteral("Brevaro speichert deine Messwerte, um Trends und Hinweise zu "
                                                    "berechnen."),
                                     std::nullopt, std::nullopt, true}});
}

std::optional<QString> renderScreen(QQmlEngine &engine, const QString &screen, const QString &file)
{
    ComponentRendering rendering;
    rendering.size = QSize(390, 844);
    for (const auto &[name, layerFile] : layers) {
        if (name == screen)
            rendering.component = QUrl(layerPrefix + layerFile);
    }
    if (rendering.component.isEmpty()) {
        if (!findScreen(screen))
            return QStringLiteral("Unbekannter Bildschirm: %1").arg(screen);
        rendering.component = QUrl(layerPrefix + QStringLiteral("ScreenHost.qml"));
        rendering.properties.insert(QStringLiteral("screenId"), screen);
    }
    return renderComponentToPng(engine, rendering, file);
}

} // namespace brevaro
