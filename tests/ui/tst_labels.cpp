/*
 * Tests cover the German labels and colours for status, meal, source and unit codes, the shared
 * colour constants, the controls style file and the symbol glyph lookup. They also cover the risk
 * banner model, which decides which coach alerts are still current. The label tables use paired
 * _data and test slots that compare each helper's output row by row. The banner tests feed
 * CoachRisk values built from the alert helper into a RiskBannerModel and read back its flags,
 * texts and rows, including the alert it hands to the acknowledge callback.
 */
#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"
#include "ui/RiskBannerModel.h"
#include "ui/StatusLabels.h"
#include "ui/Symbols.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QStandardPaths>
#include <QtConcurrent>

#include <sys/stat.h>

namespace brevaro::test {

namespace {

// Fixes every text field and varies only severity and the two timestamps, so each row isolates how
// the observation and acknowledgement times decide visibility and the urgent look.
CoachAlert alert(const QString &severity, std::optional<Timestamp> observed, std::optional<Timestamp> acknowledged)
{
    CoachAlert a;
    a.severity = severity;
    a.title = QStringLiteral("Ruhepuls erhöht");
    a.metric = QStringLiteral("resting_heart_rate");
    a.observedValue = QStringLiteral("68 bpm");
    a.nextStep = QStringLiteral("Ruhig bleiben.");
    a.observedAt = observed;
    a.acknowledgedAt = acknowledged;
    return a;
}

using Alerts = std::vector<CoachAlert>;

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    // Uses the German default locale so that the labels and date texts in the expectations match.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void status_data();
    void status();
    void mealType_data();
    void mealType();
    void sourceAndUnit_data();
    void sourceAndUnit();
    void appColours();
    void coloursCreatedOnceAcrossThreads();
    void controlsStyleWrittenOnlyWhenItChanges();
    void symbols();
    void currentAlerts_data();
    void currentAlerts();
    void urgentLookComesFromTheCurrentAlerts();
    void bannerTexts();
    void acknowledgeHandsOverTheAlert();
};

void TestLabels::status_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    // Expected colours come from the AppColors accessors, so the rows follow the palette. Green
    // marks working connections, orange marks states that need action or are in progress, and
    // every other code gets the secondary text colour.
    const QColor green = AppColors::accentGreen();
    const QColor orange = AppColors::warningOrange();
    const QColor secondary = AppColors::secondaryText();
    QTest::newRow("active") << "active" << "Aktiv" << secondary;
    QTest::newRow("normal") << "normal" << "Normal" << secondary;
    QTest::newRow("attention") << "attention" << "Hinweis" << secondary;
    QTest::newRow("urgent") << "urgent" << "Dringend" << secondary;
    QTest::newRow("connected") << "connected" << "Verbunden" << green;
    QTest::newRow("ready") << "ready" << "Bereit" << green;
    QTest::newRow("demo") << "demo" << "Demo" << green;
    QTest::newRow("demo_ready") << "demo_ready" << "Demo bereit" << green;
    QTest::newRow("demo_read_only") << "demo_read_only" << "Demo · nur lesen" << secondary;
    QTest::newRow("disabled") << "disabled" << "Deaktiviert" << secondary;
    QTest::newRow("not_configured") << "not_configured" << "Nicht konfiguriert" << secondary;
    QTest::newRow("not_connected") << "not_connected" << "Nicht verbunden" << secondary;
    QTest::newRow("consent_required") << "consent_required" << "Freigabe nötig" << orange;
    QTest::newRow("approval_required") << "approval_required" << "Genehmigung nötig" << orange;
    QTest::newRow("waiting_for_device") << "waiting_for_device" << "Gerät fehlt" << orange;
    QTest::newRow("data_sharing_required") << "data_sharing_required" << "Datenfreigabe nötig" << orange;
    QTest::newRow("initial_sync") << "initial_sync" << "Erstsynchronisierung" << orange;
    QTest::newRow("syncing_history") << "syncing_history" << "Erstsynchronisierung" << orange;
    QTest::newRow("syncing") << "syncing" << "Synchronisierung läuft" << orange;
    QTest::newRow("needs_resync") << "needs_resync" << "Neusynchronisierung nötig" << orange;
    QTest::newRow("resyncing") << "resyncing" << "Neusynchronisierung läuft" << orange;
    QTest::newRow("completed plan") << "completed" << "Abgeschlossen" << secondary;
    QTest::newRow("ended plan") << "ended" << "Beendet" << secondary;
    // An unknown code falls back to a generated label: underscores become blanks and each word
    // gets its first letter upper-cased and the rest lower-cased, so in_review gives In Review and
    // NEEDS_SETUP gives Needs Setup. Lookup is case-sensitive, which is why Connected misses the
    // connected row.
    QTest::newRow("unknown code capitalised") << "in_review" << "In Review" << secondary;
    QTest::newRow("other case matches no row") << "Connected" << "Connected" << secondary;
    QTest::newRow("shouting code lowered after the first letter") << "NEEDS_SETUP" << "Needs Setup" << secondary;
    QTest::newRow("empty code") << "" << "" << secondary;
}

void TestLabels::status()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QCOMPARE(statusLabel(code), label);
    QCOMPARE(statusColor(code), color);
    // Every code, known or not, is expected to get a background with 0.14 alpha. The tolerance
    // absorbs the float conversion of the stored alpha.
    QVERIFY(qAbs(StatusLabelsQml::background(code).alphaF() - 0.14f) < 0.001f);
}

void TestLabels::mealType_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("breakfast") << "breakfast" << "Frühstück";
    QTest::newRow("lunch") << "lunch" << "Mittagessen";
    QTest::newRow("dinner") << "dinner" << "Abendessen";
    QTest::newRow("snack") << "snack" << "Snack";
    QTest::newRow("daily") << "daily" << "Tagesbilanz";
    // Meal codes use the same fallback as statuses, so brunch is capitalised and late_snack is
    // split into two words.
    QTest::newRow("unknown") << "brunch" << "Brunch";
    QTest::newRow("other case matches no row") << "Lunch" << "Lunch";
    QTest::newRow("underscores become blanks") << "late_snack" << "Late Snack";
}

void TestLabels::mealType()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(mealTypeLabel(code), label);
}

void TestLabels::sourceAndUnit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("Apple Health") << "source" << "apple_health" << "Apple Health";
    QTest::newRow("Bosch") << "source" << "bosch_flow" << "Bosch eBike Flow";
    QTest::newRow("other source capitalised") << "source" << "garmin_personal" << "Garmin Personal";
    QTest::newRow("the app's own sources stay") << "source" << "Tagessumme" << "Tagessumme";
    // Source lookup ignores case, so a mixed-case known code still maps to its label; unit lookup
    // does not, as the Count row shows.
    QTest::newRow("source in another case") << "source" << "Apple_Health" << "Apple Health";
    // count and category map to an empty label, so no unit word is shown. Known unit codes get
    // German words or symbols, and anything else is returned as given.
    QTest::newRow("count") << "unit" << "count" << "";
    QTest::newRow("category") << "unit" << "category" << "";
    QTest::newRow("per minute") << "unit" << "count/min" << "pro Minute";
    QTest::newRow("score") << "unit" << "score" << "Punkte";
    QTest::newRow("degrees") << "unit" << "degC" << "°C";
    QTest::newRow("a unit people read stays") << "unit" << "kg" << "kg";
    QTest::newRow("units compare exactly") << "unit" << "Count" << "Count";
}

void TestLabels::sourceAndUnit()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(kind == u"source" ? sourceLabel(code) : unitLabel(code), label);
}

void TestLabels::appColours()
{
    // Each colour is compared with makeStaticColor built from RGB fractions, and the alpha check
    // confirms such a colour is fully opaque.
    QCOMPARE(AppColors::accentGreen(), makeStaticColor(0.18, 0.72, 0.48));
    QCOMPARE(AppColors::accentMint(), makeStaticColor(0.45, 0.91, 0.72));
    QCOMPARE(AppColors::launchNavy(), makeStaticColor(0.05, 0.12, 0.18));
    QCOMPARE(AppColors::warningOrange(), makeStaticColor(0.98, 0.58, 0.25));
    QCOMPARE(AppColors::launchNavy().alphaF(), 1.0f);
}

void TestLabels::coloursCreatedOnceAcrossThreads()
{
    // Two threads ask for the same colour at once. Equal addresses show that both got a reference
    // to one shared object, and its value is then checked once.
    auto first = QtConcurrent::run([] { return &AppColors::accentMint(); });
    auto second = QtConcurrent::run([] { return &AppColors::accentMint(); });
    QCOMPARE(first.result(), second.result());
    QCOMPARE(*first.result(), makeStaticColor(0.45, 0.91, 0.72));
}

// The controls' style file is made before the window's first frame at every start: a start that
// finds it as it would write it leaves it alone (a write there waited for the disk), while a
// theme change or a file cut short gets a new one.
void TestLabels::controlsStyleWrittenOnlyWhenItChanges()
{
    // Removing the file first makes the first useAppStyle call write it fresh, so the test starts
    // from a known state.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/controls.conf"_qs;
    QFile::remove(path);
    // The inode identifies the file on disk, so an unchanged inode after a later call means the
    // file was not replaced by a new one; 0 stands for a failed stat.
    const auto inode = [&] {
        struct stat status = {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const auto content = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    useAppStyle(ColorTheme::light);
    // useAppStyle points the Qt Quick Controls configuration variable at this file, so the test
    // reads the same path the controls would.
    QCOMPARE(qgetenv("QT_QUICK_CONTROLS_CONF"), QFile::encodeName(path));
    const QByteArray light = content();
    QVERIFY(light.startsWith("[Controls]\nStyle=Basic\n"));
    const ino_t first = inode();
    QVERIFY(first != 0);

    useAppStyle(ColorTheme::light);
    QCOMPARE(inode(), first);
    QCOMPARE(content(), light);

    useAppStyle(ColorTheme::dark);
    QVERIFY(content() != light);
    QVERIFY(content().contains("Palette\\Window=#ff1c1c1e"));

    // Truncating the file to its first 20 bytes imitates a file cut short. The next light-theme
    // call must notice that the contents differ and restore them in full.
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(light.left(20));
    cut.close();
    useAppStyle(ColorTheme::light);
    QCOMPARE(content(), light);
    // Only this one file may remain in the directory afterwards, so the rewrite leaves no
    // temporary file behind.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{u"controls.conf"_qs});
}

void TestLabels::symbols()
{
    // Glyphs are compared as single code points, and an unknown symbol name yields an empty string
    // rather than a placeholder.
    QCOMPARE(symbolGlyph(u"exclamationmark.triangle.fill"), QString(QChar(0xe002)));
    QCOMPARE(symbolGlyph(u"info.circle.fill"), QString(QChar(0xe88e)));
    QVERIFY(symbolGlyph(u"no.such.symbol").isEmpty());
}

void TestLabels::currentAlerts_data()
{
    QTest::addColumn<Alerts>("alerts");
    QTest::addColumn<QList<int>>("shown");
    // Sets up two instants a day apart, plus a year-one instant that the model treats as no
    // observation at all.
    const Timestamp before = at("2026-05-01T08:00:00Z");
    const Timestamp after = at("2026-05-02T08:00:00Z");
    const Timestamp yearOne = at("0001-01-01T00:00:00Z");
    // An alert stays current unless it was acknowledged at or after its observation. An
    // acknowledgement with no observation hides the alert, and a newer observation brings it back.
    QTest::newRow("unacknowledged") << Alerts{alert("attention", before, std::nullopt)} << QList<int>{0};
    QTest::newRow("unacknowledged without observation") << Alerts{alert("attention", std::nullopt, std::nullopt)}
                                                         << QList<int>{0};
    QTest::newRow("acknowledged after the observation") << Alerts{alert("attention", before, after)} << QList<int>{};
    QTest::newRow("acknowledged at the observation") << Alerts{alert("attention", before, before)} << QList<int>{};
    QTest::newRow("newer observation brings it back") << Alerts{alert("attention", after, before)} << QList<int>{0};
    QTest::newRow("acknowledged without observation stays hidden")
        << Alerts{alert("attention", std::nullopt, before)} << QList<int>{};
    QTest::newRow("year 1 counts as no observation") << Alerts{alert("attention", yearOne, before)} << QList<int>{};
    // Alert b is hidden because its acknowledgement is newer than its observation, while a and c
    // remain. The expected indices 0 and 2 show that the original order is kept.
    QTest::newRow("order kept") << Alerts{alert("a", before, std::nullopt), alert("b", before, after),
                                          alert("c", after, before)}
                                << QList<int>{0, 2};
}

void TestLabels::currentAlerts()
{
    QFETCH(Alerts, alerts);
    QFETCH(QList<int>, shown);
    const Alerts current = brevaro::currentAlerts(CoachRisk{false, alerts, QString()});
    QCOMPARE(qsizetype(current.size()), shown.size());
    // Each current alert is compared with the input alert at the expected index, so both
    // membership and order are checked.
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(current[std::size_t(i)], alerts[std::size_t(shown[i])]);
}

void TestLabels::urgentLookComesFromTheCurrentAlerts()
{
    RiskBannerModel banner;
    const Timestamp before = at("2026-05-01T08:00:00Z");
    const Timestamp after = at("2026-05-02T08:00:00Z");
    // The risk says urgent, but its urgent alert is confirmed: the normal look.
    banner.setRisk(CoachRisk{true, {alert("urgent", before, after), alert("attention", before, std::nullopt)}, {}});
    // hasAlerts is true because of the unconfirmed attention alert, while urgent ignores the
    // confirmed urgent one. The normal look is the info symbol with the warning orange at 0.12
    // opacity.
    QVERIFY(banner.hasAlerts());
    QVERIFY(!banner.urgent());
    QCOMPARE(banner.headerText(), "Gesundheitshinweis");
    QCOMPARE(banner.headerSymbol(), symbolGlyph(u"info.circle.fill"));
    QCOMPARE(banner.backgroundColor(), withOpacity(AppColors::warningOrange(), 0.12));

    banner.setRisk(CoachRisk{false, {alert("urgent", before, std::nullopt)}, {}});
    QVERIFY(banner.urgent());
    QCOMPARE(banner.headerText(), "Dringender Messwert-Hinweis");
    QCOMPARE(banner.headerSymbol(), symbolGlyph(u"exclamationmark.triangle.fill"));

    // "Urgent" written otherwise is not urgent.
    banner.setRisk(CoachRisk{false, {alert("Urgent", before, std::nullopt)}, {}});
    // Only the exact lower-case severity counts as urgent.
    QVERIFY(!banner.urgent());

    // With every alert confirmed nothing is current, so hasAlerts is false even though the risk
    // still carries an alert.
    banner.setRisk(CoachRisk{true, {alert("urgent", before, after)}, {}});
    QVERIFY(!banner.hasAlerts());
}

void TestLabels::bannerTexts()
{
    RiskBannerModel banner;
    // Observation times are shown in the banner's time zone: the UTC time 16:40:24 appears as
    // 17:40:24, one hour ahead in standard time.
    banner.setTimeZone(QTimeZone("Europe/Berlin"));
    // A year-one observation counts as none, so its row gets an empty observed text. Clearing the
    // value checks that an empty value also comes through empty.
    CoachAlert noDate = alert("attention", at("0001-01-01T00:00:00Z"), std::nullopt);
    noDate.observedValue.clear();
    banner.setRisk(CoachRisk{false, {alert("attention", at("2026-12-12T16:40:24Z"), std::nullopt), noDate},
                             QStringLiteral("Keine Diagnose.")});
    const std::vector<RiskAlertRow> &alerts = banner.alerts();
    QCOMPARE(alerts.size(), 2u);
    // Abbreviated date and standard time: with the seconds.
    QCOMPARE(alerts[0].observedText, "Messung: 12. Dez. 2026, 17:40:24");
    QCOMPARE(alerts[0].observedValue, "68 bpm");
    QCOMPARE(alerts[1].observedText, QString());
    QCOMPARE(alerts[1].observedValue, QString());
    // The risk's text field comes back unchanged as the disclaimer.
    QCOMPARE(banner.disclaimer(), "Keine Diagnose.");
    QCOMPARE(RiskBannerModel::acknowledgeText(), "Hinweis bestätigen");
}

void TestLabels::acknowledgeHandsOverTheAlert()
{
    RiskBannerModel banner;
    const Timestamp before = at("2026-05-01T08:00:00Z");
    CoachAlert hidden = alert("attention", before, at("2026-05-02T08:00:00Z"));
    CoachAlert shown = alert("urgent", before, std::nullopt);
    shown.title = QStringLiteral("Blutdruck");
    std::vector<CoachAlert> confirmed;
    // The callback records the alert and then clears the risk while the banner is still inside
    // acknowledge. The recorded alert must still equal the one shown, whole.
    banner.setAcknowledge([&](const CoachAlert &a) {
        confirmed.push_back(a);
        banner.setRisk(CoachRisk{}); // the caller may replace the risk right away
    });
    banner.setRisk(CoachRisk{false, {hidden, shown}, {}});
    // The index counts current rows rather than the risk's list, so the hidden alert is skipped
    // and 0 selects the urgent alert.
    banner.acknowledge(0);
    QCOMPARE(confirmed.size(), 1u);
    QCOMPARE(confirmed.front(), shown);
    // Index 5 lies past the end of the rows, which are now empty after the callback cleared the
    // risk. It is ignored and the callback is not called again.
    banner.acknowledge(5);
    QCOMPARE(confirmed.size(), 1u);
}

BREVARO_TEST_MAIN(TestLabels)

} // namespace brevaro::test

#include "tst_labels.moc"
