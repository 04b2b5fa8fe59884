#pragma once

#include "model/AccountRecords.h"
#include "model/CommunityRecords.h"
#include "model/ProfileRecords.h"
#include "store/PublishedField.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace brevaro {

class TorvaneStore;

// What the administration needs of the health bridge and the clip player. The app object wires the
// real ones; without them a reset starts no sync and classifying stops no playback.
class AdminCollaborators
{
public:
    virtual ~AdminCollaborators() = default;
    // The clip the store's player holds, if any.
    virtual std::optional<QString> playerEventID() const { return std::nullopt; }
    // Stops the player and forgets its clip.
    virtual void dropPlayerClip() {}
    // Clears this device's sync state of the user for a full re-import; `resyncToken` differs from
    // every token handled before, so the cursors really go.
    virtual void resetHealthKitSyncState(const QString &resyncToken) { Q_UNUSED(resyncToken) }
    virtual QCoro::Task<void> startPendingFullResyncIfNeeded() { co_return; }
    virtual bool healthKitSyncRunning() const { return false; }
    // "Health-Sync gestartet", the recent days again first, one run.
    virtual QCoro::Task<void> startHealthKitSync() { co_return; }
};

// The administration data and operations. Only administrators (role exactly "admin") load it; the
// data is published only while the session that asked is still the current one and its user still
// an administrator, and a session end empties it.
class AdminStore : public QObject
{
    Q_OBJECT

    BREVARO_PUBLISHED(std::optional<AdminSettingsEnvelope>, adminSettings, setAdminSettings)
    BREVARO_PUBLISHED(std::vector<TorvaneUser>, adminUsers, setAdminUsers)
    BREVARO_PUBLISHED(std::vector<SleepAudioEvent>, adminSleepAudioEvents, setAdminSleepAudioEvents)

public:
    static constexpr auto appleHealthSource = "apple_health";

    explicit AdminStore(TorvaneStore &store, QObject *parent = nullptr);

    void setCollaborators(AdminCollaborators *collaborators);
    TorvaneStore &store() const { return m_store; }

    static bool isAdministrator(const std::optional<TorvaneUser> &user);

    // Settings, users and shared clips at once; one failure publishes none. Errors go to the store.
    QCoro::Task<void> loadAdminData();
    QCoro::Task<void> saveAdminSettings(AppSettings settings);
    QCoro::Task<void> updateAdminUserRole(QString userID, QString role);
    QCoro::Task<void> classifyAdminSleepAudioEvent(QString id, QString classification);
    QCoro::Task<void> performSourceReset(QString source);
    // The reset as an action, then the health bridge's follow-up whatever the action's outcome.
    QCoro::Task<void> resetDataSource(QString source);
    QCoro::Task<void> createAdminChallenge(Challenge challenge);

    // The reset's status texts.
    static QString resetStatus(const QString &source);

private:
    void clear();

    TorvaneStore &m_store;
    AdminCollaborators m_none;
    AdminCollaborators *m_collaborators = &m_none;
};

} // namespace brevaro
