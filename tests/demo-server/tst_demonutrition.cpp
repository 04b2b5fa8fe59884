// The demo account's nutrition log over HTTP with the app's client: 60 entries over 14 days,
// daily totals that add up and agree with the overview's, a logged food that shows up, and the
// target recalculation.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "api/APIClient.h"
#include "api/APIClientError.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <set>

namespace brevaro::demo {
using brevaro::test::awaitTask;

namespace {

// At 16:40 UTC in December it is 17:40 in Berlin, still on 2026-12-12, the day the totals tests
// read.
const Timestamp nutritionNow = *parseIso8601(std::string_view("2026-12-12T16:40:00Z"));

// Only the clock is set, and seed and state file keep their defaults.
DemoOptions options(Timestamp now = nutritionNow)
{
    DemoOptions o;
    o.now = now;
    return o;
}

// Builds an instant on the test day in Berlin local time, so "19:30" is 18:30 UTC in December.
Timestamp berlin(const char *time)
{
    return fromQDateTime(QDateTime(QDate(2026, 12, 12), QTime::fromString(QString::fromLatin1(time)),
                                   QTimeZone("Europe/Berlin")));
}

} // namespace

class TestDemoNutrition : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a fresh backend and server, so entries added in one test never reach another.
    void init()
    {
        m_backend = std::make_unique<DemoBackend>(options());
        m_server = std::make_unique<DemoHttpServer>(*m_backend);
        // A port of 0 means the server could not listen.
        QVERIFY(m_server->listenOnLoopback() != 0);
    }
    void cleanup()
    {
        m_server.reset();
        m_backend.reset();
    }

    void sixtyEntriesOverFourteenDays()
    {
        // Asks for up to 100 entries, and since the seed holds 60, all of them come back.
        const auto entries = awaitTask(client().fetchNutrition(100));
        QCOMPARE(entries.size(), std::size_t(60));
        std::set<QDate> days;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const NutritionEntry &e = entries[i];
            QVERIFY(!e.id.isEmpty());
            QVERIFY(e.loggedAt <= nutritionNow);
            QVERIFY(e.micronutrients && !e.micronutrients->empty());
            // Entries come newest first.
            if (i > 0)
                QVERIFY(entries[i - 1].loggedAt >= e.loggedAt);
            // Days are counted by their Berlin date, not their UTC date.
            days.insert(toQDateTime(e.loggedAt).toTimeZone(QTimeZone("Europe/Berlin")).date());
        }
        QCOMPARE(days.size(), std::size_t(14));
        // A smaller limit cuts the list to exactly that many.
        QCOMPARE(awaitTask(client().fetchNutrition(10)).size(), std::size_t(10));
    }

    void dailyTotalsAddUp()
    {
        const auto entries = awaitTask(client().fetchNutrition(100));
        // The 14 days' energy must sum to the energy of all 60 entries, so every entry falls on
        // one of these days.
        const auto days = awaitTask(client().fetchNutritionDaily(14));
        QCOMPARE(days.size(), std::size_t(14));
        double kcal = 0;
        double totals = 0;
        for (const auto &e : entries)
            kcal += e.caloriesKcal;
        for (const auto &d : days) {
            totals += d.caloriesKcal;
            QVERIFY(d.micronutrients && d.micronutrients->contains(QStringLiteral("magnesium_mg")));
        }
        QCOMPARE(totals, kcal);
        // The last day is the current Berlin date.
        QCOMPARE(days.back().date, QStringLiteral("2026-12-12"));
        QCOMPARE(awaitTask(client().fetchNutritionDaily(3)).size(), std::size_t(3));
    }

    // The overview's "Nahrung" tile reads the daily totals; they agree with the nutrition log,
    // also after a food was logged.
    void overviewEnergyMatchesTheLog()
    {
        const double logged = todaysLoggedEnergy();
        QVERIFY(logged > 0);
        QCOMPARE(todaysOverviewEnergy(nutritionNow), logged);
        NutritionEntry entry = NutritionEntry::newEntry(nutritionNow);
        entry.foodName = QStringLiteral("Apfel");
        entry.caloriesKcal = 80;
        awaitTask(client().addNutritionEntry(entry));
        // Logging 80 kcal must raise the tile by exactly 80.
        QCOMPARE(todaysOverviewEnergy(nutritionNow), logged + 80);
    }

    void overviewCountsTheWholeDay_data()
    {
        QTest::addColumn<Timestamp>("now");
        QTest::addColumn<Timestamp>("loggedAt");
        QTest::addColumn<bool>("fromAppleHealth");
        // Dinner at 19:30 Berlin lies after now, which is 17:40 Berlin, yet it must still count
        // for today.
        QTest::newRow("dinner logged ahead") << nutritionNow << berlin("19:30") << false;
        // As the app uploads it: a day's Apple Health nutrition, dated at noon.
        QTest::newRow("Apple Health's day in the morning") << berlin("09:40") << berlin("12:00") << true;
    }

    // The tile asks for the days up to now; the day's total still holds what is dated later that
    // day, as the nutrition screen's day does.
    void overviewCountsTheWholeDay()
    {
        QFETCH(Timestamp, now);
        QFETCH(Timestamp, loggedAt);
        QFETCH(bool, fromAppleHealth);
        // Discards the fixture's backend and starts one at the row's instant.
        restartAt(now);
        const double before = todaysLoggedEnergy();
        if (fromAppleHealth) {
            HealthKitNutrition day;
            day.id = QStringLiteral("apple-health-nutrition-day");
            day.loggedAt = loggedAt;
            day.meal = QStringLiteral("daily");
            day.foodName = QStringLiteral("Yazio · Apple Health Tagesbilanz");
            day.caloriesKcal = 1742.8;
            day.source = QStringLiteral("apple_health");
            // The day entry arrives through the device's bridge client rather than the user's
            // session, as an upload would.
            awaitTask(bridge().importHealthKit(HealthKitImport{{}, {}, {day}, false}));
        } else {
            NutritionEntry dinner = NutritionEntry::newEntry(loggedAt);
            dinner.meal = QStringLiteral("dinner");
            dinner.foodName = QStringLiteral("Tofu-Curry mit Reis");
            dinner.caloriesKcal = 640;
            awaitTask(client().addNutritionEntry(dinner));
        }
        const double logged = todaysLoggedEnergy();
        QVERIFY(logged > before);
        QCOMPARE(todaysOverviewEnergy(now), logged);
    }

    void loggedFoodIsListedAndCounted()
    {
        NutritionEntry entry = NutritionEntry::newEntry(nutritionNow);
        entry.foodName = QStringLiteral("Linsensuppe");
        entry.caloriesKcal = 400;
        entry.micronutrients = Micronutrients{{QStringLiteral("iron_mg"), 6}};
        // Today's total before adding the entry, so the check is relative to the seeded amount.
        const double before = awaitTask(client().fetchNutritionDaily(1)).back().caloriesKcal;
        const NutritionEntry saved = awaitTask(client().addNutritionEntry(entry));
        QVERIFY(!saved.id.isEmpty());
        const auto entries = awaitTask(client().fetchNutrition(100));
        QCOMPARE(entries.front().foodName, QStringLiteral("Linsensuppe"));
        // 60 seeded entries plus the one just added.
        QCOMPARE(entries.size(), std::size_t(61));
        QCOMPARE(awaitTask(client().fetchNutritionDaily(1)).back().caloriesKcal, before + 400);
    }

    void blankFoodIsRefused()
    {
        NutritionEntry entry = NutritionEntry::newEntry(nutritionNow);
        entry.foodName = QStringLiteral("  ");
        // A food name of only whitespace is rejected with an APIClientError.
        QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(client().addNutritionEntry(entry)));
    }

    void demoSessionIsReadOnly()
    {
        NutritionEntry entry = NutritionEntry::newEntry(nutritionNow);
        entry.foodName = QStringLiteral("Apfel");
        // A session opened as demo may neither log food nor recalculate targets.
        QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(client(true).addNutritionEntry(entry)));
        QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(client(true).recalculateNutritionTargets(UserProfile{})));
    }

    void recalculationChangesTheProfile()
    {
        const ProfileEnvelope before = awaitTask(client().fetchProfile());
        const NutritionTargetUpdate update = awaitTask(client().recalculateNutritionTargets(before.profile));
        QVERIFY(update.targets.caloriesKcal > 1200 && update.targets.caloriesKcal < 4000);
        QCOMPARE(update.profile.calorieTarget, double(update.targets.caloriesKcal));
        QCOMPARE(update.profile.proteinTarget, double(update.targets.proteinG));
        QVERIFY(!update.targets.basis.isEmpty());
        // Protein, fat and carbohydrates share the energy.
        const double energy = 4.0 * double(update.targets.proteinG + update.targets.carbsG) + 9.0 * double(update.targets.fatG);
        QVERIFY(std::abs(energy - double(update.targets.caloriesKcal)) < 20);
        // Fetching again shows the new targets were stored, not only returned.
        const ProfileEnvelope after = awaitTask(client().fetchProfile());
        QCOMPARE(after.profile.calorieTarget, update.profile.calorieTarget);
        QCOMPARE(after.profile.fatTarget, double(update.targets.fatG));
    }

private:
    // Every call opens a new session on the backend, and demo true gives the read-only demo
    // session.
    APIClient client(bool demo = false)
    {
        APIClient c;
        c.baseURL = m_server->baseUrl();
        c.token = m_backend->openSession(demo).accessToken;
        return c;
    }

    // The app's bridge client of a signed-in device.
    APIClient bridge()
    {
        // The bridge token is issued through a session carrying the device id. The copy keeps base
        // URL and device id and swaps only the token.
        APIClient session = client();
        session.deviceID = QStringLiteral("iphone-1");
        APIClient device = session;
        device.token = awaitTask(session.issueIOSBridgeToken()).iosBridgeToken;
        return device;
    }

    void restartAt(Timestamp now)
    {
        // The server is reset first, as in cleanup, because it was built on the backend that is
        // about to be replaced.
        m_server.reset();
        m_backend = std::make_unique<DemoBackend>(options(now));
        m_server = std::make_unique<DemoHttpServer>(*m_backend);
        QVERIFY(m_server->listenOnLoopback() != 0);
    }

    // Today's energy on the nutrition screen, to a tenth as the daily totals come.
    double todaysLoggedEnergy()
    {
        // Rounds to one decimal, so 1234.56 becomes 12345.6, then 12346, then 1234.6.
        return std::round(awaitTask(client().fetchNutritionDaily(1)).back().caloriesKcal * 10) / 10;
    }

    // Today's energy on the overview's tile, asked for as the app does: the days up to now.
    double todaysOverviewEnergy(Timestamp now)
    {
        const DailyTotals totals = awaitTask(
            client().fetchDailyTotals(now - std::chrono::hours(24 * 3), now, QStringLiteral("Europe/Berlin")));
        // Stays −1 when no such point exists, which fails the comparison against a positive logged
        // total.
        double kcal = -1;
        for (const DailyTotalPoint &point : totals.points) {
            if (point.metric == u"nutrition_energy" && point.date == u"2026-12-12" && point.unit == u"kcal")
                kcal = point.value;
        }
        return kcal;
    }

    // Declared before the server, so it is destroyed after it, and the server never outlives the
    // backend it was built on.
    std::unique_ptr<DemoBackend> m_backend;
    std::unique_ptr<DemoHttpServer> m_server;
};

BREVARO_TEST_GUILESS_MAIN(TestDemoNutrition)

} // namespace brevaro::demo

#include "tst_demonutrition.moc"
