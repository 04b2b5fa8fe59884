#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "store/ActionNote.h"

#include <functional>
#include <initializer_list>

namespace brevaro {

class LocaleNumberInput;
class ProfileFeature;
class TorvaneStore;
struct UserProfile;

// The profile screen's actions, run one at a time through the store's runner, and the note of how
// the last of them went ("Profil läuft …", then its result); empty before the first. The note
// shows at the block whose button started the action, not at the top of a long form.
class ProfileActions : public QObject
{
    Q_OBJECT

public:
    explicit ProfileActions(ProfileFeature &feature, QObject *parent = nullptr);

    // The rule of the screen's writing buttons: no action running, no demo session.
    bool writeEnabled() const;
    // How the screen's last action went, when its label is one of `labels`; empty otherwise.
    QString note(const QStringList &labels) const;
    // `operation` runs on the feature, which may be gone by the time the runner starts it.
    void run(const QString &label, std::function<QCoro::Task<void>(ProfileFeature &)> operation);

Q_SIGNALS:
    void noteChanged();

private:
    QCoro::Task<void> runNoted(QString label, std::function<QCoro::Task<void>(ProfileFeature &)> operation);

    ProfileFeature &m_feature;
    ActionNote m_note;
    // The label of the last action the runner took.
    QString m_label;
};

// A block of the profile screen: reads the store and the profile feature, starts its work through
// the screen's actions and tells QML of its own changes only. Subclasses name their base
// `brevaro::ProfileSection` in full: QML's type registrar finds no base named without namespace.
class ProfileSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    // How the last action started from this block went, shown beside its button.
    Q_PROPERTY(QString actionNote READ actionNote NOTIFY changed)

public:
    ProfileSection(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QString actionNote() const { return m_actions.note(m_actionLabels); }

    // The number field of the section's number row with this key; null for others.
    Q_INVOKABLE virtual brevaro::LocaleNumberInput *numberInput(const QString &key);

    // Edits the store's profile in place; it reaches the server with "Profil speichern".
    void editProfile(const std::function<void(UserProfile &)> &edit);

Q_SIGNALS:
    void changed();

protected:
    using StoreSignal = void (TorvaneStore::*)();
    // `changed` follows each of these store signals.
    void follow(std::initializer_list<StoreSignal> storeSignals);
    // The runner labels of the actions this block's buttons start: their note shows here.
    void noteActions(QStringList labels);
    TorvaneStore &store() const;
    // Another screen of the app by its id ("sources", "admin"), pushed by the shell.
    void openScreen(const QString &id) const;

    ProfileFeature &m_feature;
    ProfileActions &m_actions;

private:
    QStringList m_actionLabels;
};

} // namespace brevaro
