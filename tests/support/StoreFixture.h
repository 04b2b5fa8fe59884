#pragma once

#include "api/InMemoryKeychain.h"
#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/TrainingRecords.h"
#include "model/codec/Codec.h"
#include "support/ScriptedHooks.h"
#include "store/TorvaneStore.h"
#include "support/FakeServer.h"

#include <QTemporaryDir>

#include <memory>

namespace brevaro::test {

// The paths a full refresh reads, without the coach (attached by its own feature).
inline const QStringList refreshPaths{
    QStringLiteral("api/v1/summary"),          QStringLiteral("api/v1/sleep/nights"),
    QStringLiteral("api/v1/fitness"),          QStringLiteral("api/v1/definitions"),
    QStringLiteral("api/v1/measurements"),     QStringLiteral("api/v1/workouts"),
    QStringLiteral("api/v1/routes"),           QStringLiteral("api/v1/connectors"),
    QStringLiteral("api/v1/consents"),         QStringLiteral("api/v1/profile"),
    QStringLiteral("api/v1/nutrition"),        QStringLiteral("api/v1/nutrition/daily"),
    QStringLiteral("api/v1/community"),        QStringLiteral("api/v1/groups"),
};

// What the training feature adds to a full refresh when it is attached.
inline const QStringList trainingRefreshPaths{
    QStringLiteral("api/v1/training-plans"),
    QStringLiteral("api/v1/training-checkins"),
    QStringLiteral("api/v1/calendar/busy/status"),
};

// An answer that arrives well after the test has changed the session or the selection.
inline constexpr std::chrono::milliseconds lateAnswer{1000};

template <class T>
FakeAnswer jsonAnswer(const T &value)
{
    return FakeAnswer::json(200, json::encode(value));
}

inline TorvaneUser testUser(const QString &id = QStringLiteral("user-1"))
{
    TorvaneUser user;
    user.id = id;
    user.email = id + QStringLiteral("@example.org");
    user.displayName = QStringLiteral("Erika");
    return user;
}

// A store pointed at the fake server, with settings of its own and a signed-in user.
class StoreFixture
{
public:
    // `systemKeychain`: the desktop's Secret Service in place of the in-memory keychain.
    explicit StoreFixture(bool systemKeychain = false)
        : backend(systemKeychain ? nullptr : std::shared_ptr<KeychainBackend>(keychain))
    {
        qputenv("BREVARO_SERVER_URL", server.baseUrl().toString().toUtf8());
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        store = std::make_unique<TorvaneStore>(settings.get(), backend);
        community();
    }

    // A new start of the program over the same settings.
    void restart()
    {
        store.reset();
        features = std::make_unique<ScriptedFeatures>();
        store = std::make_unique<TorvaneStore>(settings.get(), backend);
        community();
    }

    void signIn(const QString &userID = QStringLiteral("user-1"), const QString &token = QStringLiteral("tok-1"))
    {
        store->setUser(testUser(userID));
        store->setAccessToken(token, store->builtInServerAddress());
        store->setSessionUserID(userID);
    }

    // Every refresh route answers with a valid, small body.
    void serveRefresh(const QString &userID = QStringLiteral("user-1"))
    {
        server.on("GET", QStringLiteral("api/v1/summary"), jsonAnswer(HealthSummary{}));
        server.on("GET", QStringLiteral("api/v1/sleep/nights"), jsonAnswer(SleepNights{}));
        server.on("GET", QStringLiteral("api/v1/fitness"), jsonAnswer(FitnessOverview{}));
        server.on("GET", QStringLiteral("api/v1/calendar/busy/status"), jsonAnswer(CalendarBusyStatus{}));
        server.on("GET", QStringLiteral("api/v1/community"), jsonAnswer(CommunityOverview{}));
        server.on("GET", QStringLiteral("api/v1/groups"), jsonAnswer(GroupsEnvelope{}));
        ProfileEnvelope envelope;
        envelope.user = testUser(userID);
        envelope.openaiModel = QStringLiteral("gpt-test");
        server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
        for (const char *list : {"api/v1/definitions", "api/v1/measurements", "api/v1/workouts", "api/v1/routes",
                                 "api/v1/connectors", "api/v1/consents", "api/v1/nutrition", "api/v1/nutrition/daily",
                                 "api/v1/training-plans", "api/v1/training-checkins"})
            server.on("GET", QString::fromLatin1(list), FakeAnswer::json(200, "[]"));
        server.on("POST", QStringLiteral("api/v1/sync/refresh"), FakeAnswer::json(200, "{}"));
    }

    // The later features, scripted; each is attached on first use.
    SessionScript &sessionHooks() { return features->session(*store); }
    HealthKitScript &healthKit() { return features->healthKit(*store); }
    SleepAudioScript &sleepAudio() { return features->sleepAudio(*store); }
    CoachScript &coach() { return features->coach(*store); }
    CalendarScript &calendar() { return features->calendar(*store); }
    // Attached from the start: a refresh reads the groups through it.
    CommunityScript &community() { return features->community(*store); }
    StoryScript &stories() { return features->stories(*store); }
    WatchScript &watch() { return features->watch(*store); }

    int requestCount(const QByteArray &method, const QString &path) const
    {
        return int(server.requestsTo(method, path).size());
    }

    QTemporaryDir dir;
    FakeServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    // What the store uses: the in-memory keychain, or null for the system's.
    std::shared_ptr<KeychainBackend> backend;
    std::unique_ptr<QSettings> settings;
    // Declared before the store: they outlive it.
    std::unique_ptr<ScriptedFeatures> features = std::make_unique<ScriptedFeatures>();
    std::unique_ptr<TorvaneStore> store;
};

} // namespace brevaro::test
