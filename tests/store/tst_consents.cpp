// Consent decisions and preference saves, with what each reloads.

#include "support/StoreFixture.h"

#include "async/Errors.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// A consent entry whose title equals its kind, with every other field left at its default.
ConsentStatus consent(const QString &kind)
{
    ConsentStatus entry;
    entry.kind = kind;
    entry.title = kind;
    return entry;
}

// Renders each request the fake server recorded, in arrival order, as "METHOD path?query", adding
// the "?" part only when a query exists; for example "GET
// /api/v1/fitness?period=year&group_id=g-7". Because order is kept, a comparison of these lists
// also checks the order of the requests.
QStringList requestLines(const FakeServer &server)
{
    QStringList lines;
    for (const auto &request : server.requests())
        lines.append(QString::fromLatin1(request.method) + u' ' + request.path
                     + (request.query.isEmpty() ? QString() : u'?' + request.query));
    return lines;
}

} // namespace

// Tests setConsent and savePreferences: which requests each one sends, in what order, and which
// parts of the store they update.
class Consents : public QObject
{
    Q_OBJECT

    static void serve(StoreFixture &f)
    {
        // Gives every possible reload an answer: one consent, a profile envelope whose goal, ready
        // flag and model are all filled in, and a group fitness overview. Which of these a
        // decision reloads shows in the store afterwards.
        f.server.on("GET", QStringLiteral("api/v1/consents"), jsonAnswer(std::vector{consent("ai_coach")}));
        ProfileEnvelope envelope;
        envelope.user = testUser();
        envelope.profile.goal = QStringLiteral("Marathon");
        envelope.openaiReady = true;
        envelope.openaiModel = QStringLiteral("gpt-test");
        f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
        FitnessOverview fitness;
        fitness.scope = QStringLiteral("group");
        f.server.on("GET", QStringLiteral("api/v1/fitness"), jsonAnswer(fitness));
    }

private Q_SLOTS:
    void decisionReloadsWhatDependsOnIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("pushOptIn");
        // Rows per consent kind: ai_coach also reloads the profile, fitness_leaderboard reloads
        // fitness with the chosen leaderboard, and only an accepted push_notifications calls the
        // push opt-in hook. Any other kind reloads just the consent list.
        QTest::newRow("ai coach") << "ai_coach" << true
                                  << QStringList{"PUT /api/v1/consents/ai_coach", "GET /api/v1/consents", "GET /api/v1/profile"}
                                  << false;
        QTest::newRow("leaderboard") << "fitness_leaderboard" << false
                                     << QStringList{"PUT /api/v1/consents/fitness_leaderboard", "GET /api/v1/consents",
                                                    "GET /api/v1/fitness?period=year&group_id=g-7"}
                                     << false;
        QTest::newRow("push accepted") << "push_notifications" << true
                                       << QStringList{"PUT /api/v1/consents/push_notifications", "GET /api/v1/consents"}
                                       << true;
        QTest::newRow("push declined") << "push_notifications" << false
                                       << QStringList{"PUT /api/v1/consents/push_notifications", "GET /api/v1/consents"}
                                       << false;
        QTest::newRow("other") << "research" << true
                               << QStringList{"PUT /api/v1/consents/research", "GET /api/v1/consents"} << false;
    }
    void decisionReloadsWhatDependsOnIt()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(QStringList, requests);
        QFETCH(bool, pushOptIn);
        StoreFixture f;
        f.signIn();
        serve(f);
        // The decision itself is a PUT to the kind's own path, answered with an empty object.
        f.server.on("PUT", QStringLiteral("api/v1/consents/") + kind, FakeAnswer::json(200, "{}"));
        // Sets the leaderboard so that the fitness reload must carry period=year and group_id=g-7.
        f.community().leaderboard = LeaderboardQuery{QStringLiteral("year"), QStringLiteral("g-7")};
        bool optedIn = false;
        f.sessionHooks().enablePushNotifications = [&]() -> QCoro::Task<void> {
            optedIn = true;
            co_return;
        };

        QVERIFY(awaitTask(f.store->runAction(QStringLiteral("Einwilligung"), true,
                                             [&] { return f.store->setConsent(consent(kind), accepted); })));
        // The exact list, in order: the PUT comes first, and the reloads follow only after it.
        QCOMPARE(requestLines(f.server), requests);
        // The first recorded request is the PUT, and its body carries nothing but the decision.
        const QJsonObject body = QJsonDocument::fromJson(f.server.requests().front().body).object();
        QCOMPARE(body, (QJsonObject{{"decision", accepted ? "accepted" : "declined"}}));
        QCOMPARE(f.store->consents().size(), std::size_t(1));
        QCOMPARE(optedIn, pushOptIn);
        QCOMPARE(f.store->status(), QStringLiteral("Einwilligung abgeschlossen"));
        // The profile reload takes the profile only.
        QCOMPARE(f.store->profile().goal, kind == u"ai_coach" ? QStringLiteral("Marathon") : QString());
        QVERIFY(!f.store->openAIReady());
        QCOMPARE(f.store->fitness().has_value(), kind == u"fitness_leaderboard");
    }

    // An answer that arrives after a sign-out never lands in the next session's state.
    void lateAnswerAfterSignOutIsDropped()
    {
        StoreFixture f;
        f.signIn();
        serve(f);
        f.server.on("PUT", QStringLiteral("api/v1/consents/ai_coach"), FakeAnswer::json(200, "{}"));
        // The consent reload is held back by lateAnswer, so it is still pending when the session
        // is reset.
        f.server.on("GET", QStringLiteral("api/v1/consents"),
                    jsonAnswer(std::vector{consent("ai_coach")}).after(lateAnswer));
        auto decision = f.store->setConsent(consent("ai_coach"), true);
        // Waits until both the PUT and the delayed consent GET have arrived before signing out.
        QVERIFY(f.server.waitForRequests(2));
        // The reset cancels the pending decision: awaiting it throws CancelledError, the late list
        // is never stored, and no further reload is requested.
        f.store->resetSessionState();
        QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(decision)));
        QVERIFY(f.store->consents().empty());
        QCOMPARE(f.server.requests().size(), std::size_t(2));
    }

    void preferencesSave_data()
    {
        QTest::addColumn<bool>("communityLoaded");
        QTest::newRow("community loaded") << true;
        QTest::newRow("no community") << false;
    }
    void preferencesSave()
    {
        QFETCH(bool, communityLoaded);
        StoreFixture f;
        f.signIn();
        // In one row a community overview is loaded first, so the test can check that saved
        // preferences are copied into it only when it exists.
        if (communityLoaded)
            f.store->setCommunity(CommunityOverview{});
        UserPreferences stored;
        stored.theme = QStringLiteral("light");
        stored.notifyFriendTraining = true;
        // The server answers with theme "light" while the request asks for "dark". The request
        // body must carry the asked value, but the local theme setting and the community take the
        // server's answer.
        f.server.on("PUT", QStringLiteral("api/v1/preferences"), jsonAnswer(stored));
        UserPreferences asked = stored;
        asked.theme = QStringLiteral("dark");

        QVERIFY(awaitTask(f.store->runAction(QStringLiteral("Einstellungen"), true,
                                             [&] { return f.store->savePreferences(asked); })));
        QCOMPARE(QJsonDocument::fromJson(f.server.requests().front().body).object().value("theme").toString(),
                 QStringLiteral("dark"));
        QCOMPARE(f.settings->value(QStringLiteral("brevaro-theme")).toString(), QStringLiteral("light"));
        QCOMPARE(f.store->community().has_value(), communityLoaded);
        if (communityLoaded)
            QCOMPARE(f.store->community()->preferences, stored);
    }

    void failedPreferencesChangeNothing()
    {
        StoreFixture f;
        f.signIn();
        f.settings->setValue(QStringLiteral("brevaro-theme"), QStringLiteral("system"));
        // A 500 on the save must leave the stored theme untouched and produce an error message.
        f.server.on("PUT", QStringLiteral("api/v1/preferences"), FakeAnswer::json(500, "{}"));
        QVERIFY(!awaitTask(f.store->runAction(QStringLiteral("Einstellungen"), true,
                                              [&] { return f.store->savePreferences(UserPreferences{}); })));
        QCOMPARE(f.settings->value(QStringLiteral("brevaro-theme")).toString(), QStringLiteral("system"));
        QVERIFY(f.store->errorMessage());
    }
};

BREVARO_TEST_GUILESS_MAIN(Consents)

} // namespace brevaro::test

#include "tst_consents.moc"
