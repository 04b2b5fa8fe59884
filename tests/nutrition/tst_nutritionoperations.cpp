// Logging a food (the POST, the two reloads, the split report when a reload fails) and the
// recalculation of the daily targets, against the fake server.

#include "support/StoreFixture.h"

#include "model/Iso8601.h"
#include "nutrition/NutritionEntrySheetModel.h"
#include "nutrition/NutritionFeature.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace brevaro::test {

namespace {

// The three server routes the fake server answers here; the tests count requests to them by method
// and path.
const QString entriesPath = QStringLiteral("api/v1/nutrition");
const QString dailyPath = QStringLiteral("api/v1/nutrition/daily");
const QString recalculatePath = QStringLiteral("api/v1/profile/nutrition-targets/recalculate");

// A fixed local time in the Europe/Berlin zone, used both as the sheet's logging time and as the
// time in the stored entries.
Timestamp loggedAt()
{
    return fromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(19, 5), QTimeZone("Europe/Berlin")));
}

// Builds an entry as the server returns it, with id, user and source filled in; the POST test
// checks that the sheet sends none of user or source and an empty id.
NutritionEntry stored(const QString &id, const QString &name)
{
    NutritionEntry entry = NutritionEntry::newEntry(loggedAt());
    entry.id = id;
    entry.foodName = name;
    entry.userId = QStringLiteral("user-1");
    entry.source = QStringLiteral("manual");
    return entry;
}

NutritionSummary total(const QString &date, double kcal)
{
    NutritionSummary summary;
    summary.date = date;
    summary.caloriesKcal = kcal;
    return summary;
}

// A signed-in store with the nutrition feature and lists from an earlier load.
struct Fixture
{
    // The published lists stand for an earlier load and differ from newEntries and newDays, so a
    // test can tell whether a reload replaced them. Tests that call server.on again for a route
    // take over its answer, as fewerOrNoneReplaceTheLists relies on.
    Fixture()
    {
        f.signIn();
        feature.publishNutritionEntries({stored(QStringLiteral("old"), QStringLiteral("Alt"))});
        feature.publishNutritionDaily({total(QStringLiteral("2026-12-11"), 1500)});
        f.server.on("POST", entriesPath, jsonAnswer(stored(QStringLiteral("new"), QStringLiteral("Apfel"))));
        f.server.on("GET", entriesPath, jsonAnswer(newEntries));
        f.server.on("GET", dailyPath, jsonAnswer(newDays));
    }

    // A sheet filled in by the user, saved; returns whether it closed.
    bool saveFromSheet(NutritionEntrySheetModel &sheet)
    {
        // Both spies exist before save is called, so a signal sent during the call is not lost.
        QSignalSpy finished(&sheet, &NutritionEntrySheetModel::finished);
        QSignalSpy closed(&sheet, &NutritionEntrySheetModel::closeRequested);
        sheet.save();
        // A save that never finishes ends the whole run after ten seconds.
        if (!finished.wait(10000))
            qFatal("the save did not finish");
        // True once closeRequested has been sent at least once.
        return !closed.isEmpty();
    }

    StoreFixture f;
    // Declared after f because it takes f's store. newEntries and newDays come later still, but
    // every member is initialised before the constructor body uses them.
    NutritionFeature feature{*f.store};
    std::vector<NutritionEntry> newEntries{stored(QStringLiteral("new"), QStringLiteral("Apfel")),
                                           stored(QStringLiteral("old"), QStringLiteral("Alt"))};
    std::vector<NutritionSummary> newDays{total(QStringLiteral("2026-12-11"), 1500),
                                          total(QStringLiteral("2026-12-12"), 410)};
};

} // namespace

class NutritionOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryGoesOutAsBuilt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("micros"); // vitamin D, magnesium, iron, B12 as typed
        QTest::addColumn<QByteArray>("expected");
        // With all four fields blank, micronutrients still goes out as an empty object.
        QTest::newRow("no micronutrients: empty map") << "Apfel" << QStringList{"", "", "", ""} << QByteArray("{}");
        QTest::newRow("only iron") << "Apfel" << QStringList{"0", "", "12", "0"} << QByteArray(R"({"iron_mg":12})");
        // -3 is dropped like 0, and the decimal comma in "0,5" is read as 0.5.
        QTest::newRow("negative dropped like 0")
            << "Apfel" << QStringList{"-3", "300", "", "0,5"} << QByteArray(R"({"magnesium_mg":300,"vitamin_b12_ug":0.5})");
        // The leading blank reaches the POST untrimmed.
        QTest::newRow("leading blank kept") << " Apfel" << QStringList{"", "", "", ""} << QByteArray("{}");
    }
    void entryGoesOutAsBuilt()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, micros);
        QFETCH(QByteArray, expected);
        Fixture x;
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(name);
        sheet.calories()->edit(QStringLiteral("95"));
        // Decimal commas are parsed, so "182,5" must arrive as 182.5.
        sheet.quantity()->edit(QStringLiteral("182,5"));
        sheet.protein()->edit(QStringLiteral("0,3"));
        // The order matches the micros column: vitamin D, magnesium, iron, B12.
        LocaleNumberInput *fields[] = {sheet.vitaminD(), sheet.magnesium(), sheet.iron(), sheet.vitaminB12()};
        for (int i = 0; i < 4; ++i)
            fields[i]->edit(micros[i]);
        QVERIFY(x.saveFromSheet(sheet));

        const auto posts = x.f.server.requestsTo("POST", entriesPath);
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = bodyOf(posts[0]);
        // A new entry goes out with an empty id and without the user and source fields that the
        // server fills in.
        QCOMPARE(body.value(u"id").toString(), QString());
        QVERIFY(!body.contains(u"user_id"));
        QVERIFY(!body.contains(u"source"));
        QCOMPARE(body.value(u"food_name").toString(), name);
        QCOMPARE(body.value(u"meal").toString(), QStringLiteral("breakfast"));
        QCOMPARE(body.value(u"calories_kcal").toDouble(), 95.0);
        QCOMPARE(body.value(u"quantity_g").toDouble(), 182.5);
        QCOMPARE(body.value(u"protein_g").toDouble(), 0.3);
        // Fat was never edited, so it goes out as 0.
        QCOMPARE(body.value(u"fat_g").toDouble(), 0.0);
        // The logging time must survive the trip through ISO 8601 text unchanged.
        QCOMPARE(parseIso8601(body.value(u"logged_at").toString().toStdString()), std::optional(loggedAt()));
        QCOMPARE(QJsonDocument(body.value(u"micronutrients").toObject()).toJson(QJsonDocument::Compact), expected);
    }

    void savedEntryReloadsBothLists()
    {
        Fixture x;
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(QStringLiteral("Apfel"));
        QVERIFY(x.saveFromSheet(sheet));
        // This "abgeschlossen" status appears only when the POST and both reloads succeed; a
        // failed reload gives a different one below.
        QCOMPARE(x.f.store->status(), QStringLiteral("Ernährungseintrag abgeschlossen"));
        QVERIFY(!x.f.store->errorMessage());
        QCOMPARE(x.feature.nutritionEntries(), x.newEntries);
        QCOMPARE(x.feature.nutritionDaily(), x.newDays);
        const auto entries = x.f.server.requestsTo("GET", entriesPath);
        QCOMPARE(entries.size(), 1);
        // The entries reload asks for up to 100 entries, and the daily reload for 14 days in the
        // system time zone.
        QCOMPARE(entries[0].queryValue(QStringLiteral("limit")), std::optional(QStringLiteral("100")));
        const auto days = x.f.server.requestsTo("GET", dailyPath);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days[0].queryValue(QStringLiteral("days")), std::optional(QStringLiteral("14")));
        QCOMPARE(days[0].queryValue(QStringLiteral("timezone")),
                 std::optional(QString::fromUtf8(QTimeZone::systemTimeZoneId())));
        // After a successful save the sheet refuses to save the same entry again.
        QVERIFY(!sheet.canSave());
    }

    void fewerOrNoneReplaceTheLists()
    {
        Fixture x;
        x.f.server.on("GET", entriesPath, FakeAnswer::json(200, "[]"));
        x.f.server.on("GET", dailyPath, FakeAnswer::json(200, "[]"));
        // Empty answers replace the lists rather than leaving the earlier ones in place.
        QVERIFY(awaitTask(x.feature.logEntry(NutritionEntry::newEntry(loggedAt()))));
        QVERIFY(x.feature.nutritionEntries().empty());
        QVERIFY(x.feature.nutritionDaily().empty());
    }

    // The entry is on the server once the POST succeeded: a failed reload must neither read as a
    // failed save nor leave the sheet open for a second, identical POST.
    void failedReloadIsReportedApart_data()
    {
        QTest::addColumn<bool>("entriesFail");
        QTest::addColumn<bool>("entriesPublished");
        QTest::newRow("entries reload fails") << true << false;
        QTest::newRow("daily reload fails") << false << true;
    }
    void failedReloadIsReportedApart()
    {
        QFETCH(bool, entriesFail);
        QFETCH(bool, entriesPublished);
        Fixture x;
        const auto before = x.feature.nutritionEntries();
        const auto daysBefore = x.feature.nutritionDaily();
        const FakeAnswer failure = FakeAnswer::json(503, R"({"detail":"Wartung"})");
        if (entriesFail) {
            x.f.server.on("GET", entriesPath, failure);
            // The daily reload is still on its way when the entries fail: it is cancelled.
            x.f.server.on("GET", dailyPath, jsonAnswer(x.newDays).after(std::chrono::milliseconds(800)));
        } else {
            x.f.server.on("GET", dailyPath, failure);
        }
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(QStringLiteral("Apfel"));
        QVERIFY(x.saveFromSheet(sheet));

        // The status says saved rather than completed, and an error message is set beside it,
        // because the entry itself is stored.
        QCOMPARE(x.f.store->status(), QStringLiteral("Ernährungseintrag gespeichert"));
        QVERIFY(x.f.store->errorMessage());
        QVERIFY(!x.f.store->errorMessage()->isEmpty());
        QVERIFY(!x.f.store->isBusy());
        // When the daily reload fails, the entries reload has already published. When the entries
        // reload fails, the old entries stay and the delayed daily answer is dropped, so the days
        // are unchanged in both rows.
        QCOMPARE(x.feature.nutritionEntries(), entriesPublished ? x.newEntries : before);
        QCOMPARE(x.feature.nutritionDaily(), daysBefore);

        // A retry cannot send the entry a second time.
        QVERIFY(!sheet.canSave());
        sheet.save();
        // The wait gives a wrongly sent second POST time to reach the server before the count is
        // taken.
        QTest::qWait(100);
        QCOMPARE(x.f.requestCount("POST", entriesPath), 1);
    }

    void failedPostKeepsTheSheetOpen()
    {
        Fixture x;
        // A 422 answer fails the POST itself, so the sheet must stay open and no reload may start.
        x.f.server.on("POST", entriesPath, FakeAnswer::json(422, R"({"detail":"Ungültig"})"));
        const auto before = x.feature.nutritionEntries();
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(QStringLiteral("Apfel"));
        sheet.iron()->edit(QStringLiteral("12"));
        QVERIFY(!x.saveFromSheet(sheet));
        QVERIFY(x.f.store->errorMessage());
        // On a failed save the status shows the same text as the error message.
        QCOMPARE(x.f.store->status(), *x.f.store->errorMessage());
        QCOMPARE(x.feature.nutritionEntries(), before);
        QCOMPARE(x.f.requestCount("GET", entriesPath), 0);
        // Nothing was stored: the same values may go again.
        QVERIFY(sheet.canSave());
        QCOMPARE(sheet.foodName(), QStringLiteral("Apfel"));
        QCOMPARE(sheet.iron()->value(), 12.0);
        QVERIFY(!x.saveFromSheet(sheet));
        const auto posts = x.f.server.requestsTo("POST", entriesPath);
        QCOMPARE(posts.size(), 2);
        // The retry sends a body identical to the first, built from the same kept values.
        QCOMPARE(posts[0].body, posts[1].body);
    }

    void doubleTapPostsOnce()
    {
        Fixture x;
        // The 300 ms delay keeps the first save in flight while the second tap arrives.
        x.f.server.on("POST", entriesPath,
                      jsonAnswer(stored(QStringLiteral("new"), QStringLiteral("Apfel"))).after(std::chrono::milliseconds(300)));
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(QStringLiteral("Apfel"));
        QSignalSpy finished(&sheet, &NutritionEntrySheetModel::finished);
        sheet.save();
        QVERIFY(sheet.saving());
        QVERIFY(!sheet.canSave());
        // This second save falls inside the running one and must neither send a POST nor emit a
        // second finished.
        sheet.save();
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(x.f.requestCount("POST", entriesPath), 1);
    }

    void busyStoreRefusesTheSave()
    {
        Fixture x;
        // The delayed recalculation keeps the store busy for 400 ms, long enough for the save
        // attempts below to meet a busy store.
        x.f.server.on("POST", recalculatePath, FakeAnswer::json(500, "{}").after(std::chrono::milliseconds(400)));
        auto running = x.feature.recalculateTargets();
        QVERIFY(x.f.store->isBusy());
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(QStringLiteral("Apfel"));
        QVERIFY(!sheet.canSave());
        sheet.save();
        // logEntry itself fails while the store is busy, not only the sheet.
        QVERIFY(!awaitTask(x.feature.logEntry(NutritionEntry::newEntry(loggedAt()))));
        awaitTask(std::move(running));
        QCOMPARE(x.f.requestCount("POST", entriesPath), 0);
        // Once the recalculation has ended, even with its 500 error, the store is free and the
        // sheet can save again.
        QVERIFY(sheet.canSave());
    }

    void blankNameCannotBeSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("empty") << "" << false;
        // A name made only of blanks, newlines and tabs counts as empty.
        QTest::newRow("blanks and newlines") << "  \n\t " << false;
        QTest::newRow("leading blank") << " Apfel" << true;
    }
    void blankNameCannotBeSaved()
    {
        QFETCH(QString, name);
        QFETCH(bool, canSave);
        Fixture x;
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        sheet.setFoodName(name);
        QCOMPARE(sheet.canSave(), canSave);
        if (!canSave) {
            sheet.save();
            QTest::qWait(50);
            QCOMPARE(x.f.requestCount("POST", entriesPath), 0);
        }
    }

    void sheetStartsFresh()
    {
        Fixture x;
        NutritionEntrySheetModel sheet(x.feature, loggedAt());
        const NutritionEntry entry = sheet.entry();
        QCOMPARE(entry.meal, QStringLiteral("breakfast"));
        QCOMPARE(entry.loggedAt, loggedAt());
        QVERIFY(entry.id.isEmpty());
        // A fresh entry holds an empty micronutrients record, not an absent one.
        QCOMPARE(entry.micronutrients, std::optional(Micronutrients{}));
        QCOMPARE(sheet.mealIndex(), 0);
        sheet.setMeal(QStringLiteral("snack"));
        // "snack" sits at index 3 of the meal list, with breakfast at 0.
        QCOMPARE(sheet.mealIndex(), 3);
        QSignalSpy closed(&sheet, &NutritionEntrySheetModel::closeRequested);
        sheet.cancel();
        QCOMPARE(closed.size(), 1);
        // Cancelling only asks for the sheet to close; nothing is sent.
        QCOMPARE(x.f.server.requests().size(), std::size_t(0));
    }

    void saveInADemoSessionIsSent()
    {
        Fixture x;
        // Unlike the recalculation below, logging an entry in a demo session still sends the POST,
        // and the 403 answer is what fails it.
        x.f.store->setIsDemoSession(true);
        x.f.server.on("POST", entriesPath, FakeAnswer::json(403, R"({"detail":"Demo"})"));
        QVERIFY(!awaitTask(x.feature.logEntry(NutritionEntry::newEntry(loggedAt()))));
        QCOMPARE(x.f.requestCount("POST", entriesPath), 1);
    }

    void recalculationPublishesTheAnswer()
    {
        Fixture x;
        UserProfile profile;
        profile.userId = QStringLiteral("user-1");
        profile.heightCm = 171;
        profile.calorieTarget = 2200;
        x.f.store->setProfile(profile);
        x.f.store->setStatus(QStringLiteral("Bereit"));
        NutritionTargetUpdate update;
        update.profile = profile;
        update.profile.calorieTarget = 2310;
        update.profile.proteinTarget = 104;
        // The recommendation's calorie value, 2300, differs from the returned profile's 2310, so
        // the checks below show which one the store takes.
        update.targets = {2300, 100, 280, 77, QStringLiteral("Mifflin-St Jeor")};
        x.f.server.on("POST", recalculatePath, jsonAnswer(update));

        QVERIFY(awaitTask(x.feature.recalculateTargets()));
        const auto posts = x.f.server.requestsTo("POST", recalculatePath);
        QCOMPARE(posts.size(), 1);
        // The request body is the store's profile before the update, encoded as is.
        QCOMPARE(posts[0].body, json::encode(profile));
        // The profile's targets come from the returned profile, never from the recommendation.
        QCOMPARE(x.f.store->profile().calorieTarget, 2310.0);
        QCOMPARE(x.f.store->profile().proteinTarget, 104.0);
        QCOMPARE(x.feature.nutritionTargetBasis(), QStringLiteral("Mifflin-St Jeor"));
        QCOMPARE(x.f.store->status(), QStringLiteral("Kalorien- und Makroziele neu berechnet"));
    }

    void recalculationFailurePublishesNothing_data()
    {
        QTest::addColumn<bool>("demo");
        // In a demo session nothing is sent and a fixed text is shown; when the server refuses,
        // only a non-empty message is checked.
        QTest::addColumn<QString>("message"); // empty: the client's description
        QTest::newRow("demo session")
            << true << "Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.";
        QTest::newRow("server refuses") << false << "";
    }
    void recalculationFailurePublishesNothing()
    {
        QFETCH(bool, demo);
        QFETCH(QString, message);
        Fixture x;
        UserProfile profile;
        profile.calorieTarget = 2200;
        x.f.store->setProfile(profile);
        x.feature.setNutritionTargetBasis(QStringLiteral("vorher"));
        x.f.store->setIsDemoSession(demo);
        x.f.server.on("POST", recalculatePath, FakeAnswer::json(500, R"({"detail":"kaputt"})"));
        QVERIFY(!awaitTask(x.feature.recalculateTargets()));
        // A demo session stops the recalculation before any request, so the count is 0 there and 1
        // otherwise.
        QCOMPARE(x.f.requestCount("POST", recalculatePath), demo ? 0 : 1);
        // A failed recalculation leaves both the profile and the earlier target basis as they
        // were.
        QCOMPARE(x.f.store->profile(), profile);
        QCOMPARE(x.feature.nutritionTargetBasis(), QStringLiteral("vorher"));
        QVERIFY(x.f.store->errorMessage());
        if (!message.isEmpty())
            QCOMPARE(*x.f.store->errorMessage(), message);
        QCOMPARE(x.f.store->status(), *x.f.store->errorMessage());
    }

    void refreshAndSignOutReachTheFeature()
    {
        Fixture x;
        x.f.serveRefresh();
        x.f.server.on("GET", entriesPath, jsonAnswer(x.newEntries));
        x.f.server.on("GET", dailyPath, jsonAnswer(x.newDays));
        // A general data refresh also reloads both nutrition lists through the feature; the longer
        // timeout leaves room for the whole refresh.
        awaitTask(x.f.store->refreshData(), std::chrono::seconds(20));
        QCOMPARE(x.feature.nutritionEntries(), x.newEntries);
        QCOMPARE(x.feature.nutritionDaily(), x.newDays);

        x.feature.setNutritionTargetBasis(QStringLiteral("Grundlage"));
        // Resetting the session state clears the feature's lists and its target basis too.
        x.f.store->resetSessionState();
        QVERIFY(x.feature.nutritionEntries().empty());
        QVERIFY(x.feature.nutritionDaily().empty());
        QVERIFY(x.feature.nutritionTargetBasis().isEmpty());
    }
};

BREVARO_TEST_GUILESS_MAIN(NutritionOperations)

} // namespace brevaro::test

#include "tst_nutritionoperations.moc"
