#pragma once

#include "app/AppShell.h"
#include "store/TorvaneStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace brevaro {

// What every screen reads from its surroundings: the store and the app object. main() sets both
// before the first screen loads; a screen loaded by URL needs nothing else handed to it.
class AppEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(brevaro::TorvaneStore *store READ store CONSTANT)
    Q_PROPERTY(brevaro::AppShell *shell READ shell CONSTANT)

public:
    static void set(TorvaneStore *store, AppShell *shell);
    static AppEnvironment *create(QQmlEngine *, QJSEngine *);

    TorvaneStore *store() const { return m_store; }
    AppShell *shell() const { return m_shell; }

private:
    // Not default-constructible, so that QML takes the one instance from create().
    explicit AppEnvironment(QObject *parent);
    static AppEnvironment &instance();

    QPointer<TorvaneStore> m_store;
    QPointer<AppShell> m_shell;
};

} // namespace brevaro
