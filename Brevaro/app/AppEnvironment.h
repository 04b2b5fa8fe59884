#pragma once

#include "app/AppShell.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace brevaro {

// What every screen reads from its surroundings: the app object, whose view-models read the store
// and the features. The app sets it before the first screen loads; a screen loaded by URL needs
// nothing else handed to it.
class AppEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(brevaro::AppShell *shell READ shell CONSTANT)

public:
    static void set(AppShell *shell);
    static AppEnvironment *create(QQmlEngine *, QJSEngine *);

    AppShell *shell() const { return m_shell; }

private:
    // Not default-constructible, so that QML takes the one instance from create().
    explicit AppEnvironment(QObject *parent);
    static AppEnvironment &instance();

    QPointer<AppShell> m_shell;
};

} // namespace brevaro
