#pragma once

#include "screens/WatchRootViewModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace brevaro {

class AppUpdateChecker;
class WatchStore;

// The watch program's window: the root screen, the launch tasks (connection and the once-per-run
// release check), the update alert and the sheet that explains the update on the phone.
class WatchAppViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the watch program")

    Q_PROPERTY(brevaro::WatchRootViewModel *root READ root CONSTANT)
    Q_PROPERTY(bool showsUpdateAlert READ showsUpdateAlert NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    Q_PROPERTY(bool showsInstructions READ showsInstructions NOTIFY changed)
    Q_PROPERTY(QString installLine READ installLine CONSTANT)

public:
    WatchAppViewModel(WatchStore &store, AppUpdateChecker &updates, QUrl builtInServerAddress,
                      QObject *parent = nullptr);

    WatchRootViewModel *root() { return &m_root; }
    bool showsUpdateAlert() const;
    QString updateMessage() const;
    bool showsInstructions() const { return m_showsInstructions; }
    QString installLine() const;

    // The root content is shown: the connection task and, once per run, the release check.
    Q_INVOKABLE void rootShown();
    // "Aktualisieren" and "Später" of the alert; "Fertig" and the closing gesture of the sheet.
    Q_INVOKABLE void acceptUpdate();
    Q_INVOKABLE void postponeUpdate();
    Q_INVOKABLE void closeInstructions();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> checkOnce();

    QPointer<WatchStore> m_store;
    AppUpdateChecker &m_updates;
    QUrl m_builtInServerAddress;
    WatchRootViewModel m_root;
    bool m_showsInstructions = false;
    bool m_started = false;
};

} // namespace brevaro
