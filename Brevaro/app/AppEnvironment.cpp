#include "app/AppEnvironment.h"

#include "app/AppShell.h"

#include <QQmlEngine>

namespace brevaro {
AppEnvironment::AppEnvironment(QObject *parent) : QObject(parent) {}

AppEnvironment &AppEnvironment::instance()
{
    static AppEnvironment environment(nullptr);
    return environment;
}

void AppEnvironment::set(AppShell *shell)
{
    instance().m_shell = shell;
}

AppEnvironment *AppEnvironment::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

} // namespace brevaro
