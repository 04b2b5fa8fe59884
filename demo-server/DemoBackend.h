#pragma once

#include "demo-server/DemoDataset.h"
#include "demo-server/DemoMeasurements.h"
#include "demo-server/DemoNutrition.h"
#include "demo-server/DemoOptions.h"
#include "demo-server/DemoState.h"
#include "demo-server/DemoReplies.h"
#include "demo-server/Router.h"
#include "demo-server/UploadStore.h"

#include "model/AccountRecords.h"
#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"

#include <QTimeZone>

#include <functional>
#include <memory>
#include <vector>

namespace brevaro::demo {

class DemoCommunity;

// The demo server without its transport: the seeded account, what it learnt since, and the
// routes of the server API. Answers every request; an unexpected failure becomes a 500 answer.
class DemoBackend
{
public:
    // Reads the state file and opens the upload database beside it when one is given (uploads a
    // state file still holds move into the database); throws std::runtime_error when it cannot.
    explicit DemoBackend(DemoOptions options);
    ~DemoBackend();

    // A request that changed the state is answered once the state file holds the change; when it
    // cannot be written, the answer is a 500.
    HttpReply handle(const HttpRequest &request);

    // Called with every request before it is answered (tests see what the app asked for).
    std::function<void(const HttpRequest &)> requestArrived;
    // Replaces the clock that expires sessions (tests move time on with it).
    void setClock(std::function<Timestamp()> clock) { m_clock = std::move(clock); }

    // ---- for the routes ---------------------------------------------------------------------

    const DemoOptions &options() const { return m_options; }
    const DemoDataset &dataset() const { return m_dataset; }
    DemoState &state() { return m_state; }
    const DemoState &state() const { return m_state; }
    // Called after every change of the state: the request's answer waits until it is written.
    void changed() { m_unsaved = true; }
    Timestamp now() const;

    // Seeded and uploaded.
    const DemoMeasurements &measurements() const { return *m_measurements; }
    UploadStore &uploads() { return *m_uploads; }
    const UploadStore &uploads() const { return *m_uploads; }
    // Seeded and uploaded, newest first; uploaded ones without their tracks.
    std::vector<Workout> workouts() const;
    // With its track.
    std::optional<Workout> workout(const QString &id) const;
    std::vector<ExportSample> pendingQueue() const;
    std::vector<HealthKitDeletion> pendingDeletions() const;
    // Seeded, logged in the app and uploaded from Apple Health, newest first.
    NutritionEntries nutritionEntries() const;
    // The seeded consents with the decisions taken since.
    std::vector<ConsentStatus> consents() const;
    // Whether the consent of this kind is given now.
    bool consented(const QString &kind) const;

    // Friends, challenges, groups and fitness; the administration adds challenges to it.
    DemoCommunity &community() { return *m_community; }

    // The zone of a request's "timezone" item, else the account's zone.
    QTimeZone zoneOf(const HttpRequest &request) const;

    // A new session for the account with this id (the demo account's or the member's).
    MobileExchangeResponse openSession(bool demo, const QString &userID);
    MobileExchangeResponse openSession(bool demo) { return openSession(demo, m_dataset.user.id); }
    // The account whose e-mail address and password these are.
    std::optional<TorvaneUser> accountFor(const QString &email, const QString &password) const;
    // The caller's account; the demo account for anyone else (open routes read the seeded data).
    const TorvaneUser &accountOf(const Caller &caller) const;
    // The caller's profile: as last saved, else as seeded with the targets of the last recalculation.
    UserProfile profileOf(const Caller &caller) const;
    // A password set in the app replaces the configured one of the caller's account.
    void setPassword(const Caller &caller, const QString &password);

    static QString digestOf(const QString &token);
    static QString newToken();

private:
    HttpReply answer(const HttpRequest &request);
    // Writes the state file, when one is given; false, with the failure logged, when it cannot.
    bool saveState();
    Caller identify(const HttpRequest &request);
    void takeOver(const StateFileUploads &uploads);

    DemoOptions m_options;
    std::function<Timestamp()> m_clock;
    Timestamp m_startedAt;
    DemoDataset m_dataset;
    std::vector<NutritionEntry> m_seededNutrition;
    // The uploaded foods as the log shows them, made again when an upload changes them.
    mutable std::vector<NutritionEntry> m_uploadedNutrition;
    mutable std::optional<qint64> m_uploadedNutritionRevision;
    DemoState m_state;
    bool m_unsaved = false;
    std::unique_ptr<UploadStore> m_uploads;
    std::unique_ptr<DemoMeasurements> m_measurements;
    std::unique_ptr<DemoCommunity> m_community;
    Router m_router;
};

void addAccountRoutes(Router &router, DemoBackend &backend);
void addHealthRoutes(Router &router, DemoBackend &backend);
void addConnectorRoutes(Router &router, DemoBackend &backend);
void addBridgeRoutes(Router &router, DemoBackend &backend);
void addSleepAudioRoutes(Router &router, DemoBackend &backend);
void addCoachRoutes(Router &router, DemoBackend &backend);
void addTrainingRoutes(Router &router, DemoBackend &backend);
void addStoryRoutes(Router &router, DemoBackend &backend);
void addAdminRoutes(Router &router, DemoBackend &backend);
void addCommunityRoutes(Router &router, DemoBackend &backend);
void addNutritionRoutes(Router &router, DemoBackend &backend);
void addReleaseRoutes(Router &router);
void addWebPageRoutes(Router &router);

} // namespace brevaro::demo
