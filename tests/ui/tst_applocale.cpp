// All text is German, so the app writes numbers, units and dates the German way whatever the
// system's language. Runs with a non-German system locale (C.UTF-8) and sets nothing itself but
// what the app sets at start-up.

#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTimeZone>

// Lets the style enums sit in QTest columns and be read with QFETCH.
Q_DECLARE_METATYPE(brevaro::DateStyle)
Q_DECLARE_METATYPE(brevaro::TimeStyle)

namespace brevaro {

class TestAppLocale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // On a German system, passing would not show that the app sets the locale itself, so the
        // test stops here.
        QVERIFY2(QLocale::system().language() != QLocale::German, "the test needs a non-German system locale");
        // The only locale setting the test makes: the app's own start-up call.
        useAppLocale();
    }
    void texts_data();
    void texts();
    void dateTimeStyles_data();
    void dateTimeStyles();
    void qmlFormats();
};

void TestAppLocale::texts_data()
{
    // A local date and time with no zone given.
    const QDateTime evening(QDate(2026, 12, 13), QTime(17, 40));
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // One decimal, with a comma as decimal mark: 66.34 becomes 66,3. Above a thousand a point
    // groups the digits: 1.234,6.
    QTest::newRow("number") << formatNumber(66.34) << "66,3";
    QTest::newRow("number with grouping") << formatNumber(1234.56) << "1.234,6";
    QTest::newRow("weight") << formatValue(66.34, QStringLiteral("kg")) << "66,3 kg";
    // Counts are written as whole numbers without grouping: 8123, not 8.123.
    QTest::newRow("steps counted") << formatValue(8123, QStringLiteral("count")) << "8123";
    QTest::newRow("breaths per minute") << formatValue(14.5, QStringLiteral("count/min")) << "14,5 pro Minute";
    QTest::newRow("score") << formatValue(42, QStringLiteral("score")) << "42 Punkte";
    QTest::newRow("temperature") << formatValue(36.62, QStringLiteral("degC")) << "36,6 °C";
    // Minutes turn into a clock: 90 minutes is 01:30:00.
    QTest::newRow("a duration is a clock") << formatValue(90, QStringLiteral("min")) << "01:30:00";
    // formatLocalized takes printf-like patterns but writes the decimal comma. Unlike formatNumber
    // it does not group: 12345.678 becomes 12345,68.
    QTest::newRow("workout list distance") << formatLocalized(u"%.2f km", {8.2}) << "8,20 km";
    QTest::newRow("workout detail distance") << formatLocalized(u"%.3f km", {8.2}) << "8,200 km";
    QTest::newRow("long distance, no grouping") << formatLocalized(u"%.2f km", {12345.678}) << "12345,68 km";
    // %% yields a percent sign, and %.0f rounds 142.7 up to 143.
    QTest::newRow("two values and a percent") << formatLocalized(u"%.0f / %.1f %%", {142.7, 3.24}) << "143 / 3,2 %";
    // Only the number's point becomes a comma; the literal "ca." keeps its point.
    QTest::newRow("text with a point stays") << formatLocalized(u"ca. %.1f km Reichweite", {62.3}) << "ca. 62,3 km Reichweite";
    // The short date has a two-digit year, and the time follows with a space.
    QTest::newRow("short date") << QLocale().toString(evening.date(), QLocale::ShortFormat) << "13.12.26";
    QTest::newRow("short date and time") << QLocale().toString(evening, QLocale::ShortFormat) << "13.12.26 17:40";
    QTest::newRow("month name") << QLocale().toString(evening.date(), QStringLiteral("d. MMMM yyyy")) << "13. Dezember 2026";
    QTest::newRow("Apple Health source") << sourceLabel(QStringLiteral("apple_health")) << "Apple Health";
    // A source id with an underscore becomes two capitalised words.
    QTest::newRow("other source") << sourceLabel(QStringLiteral("garmin_personal")) << "Garmin Personal";
    QTest::newRow("connector not connected") << statusLabel(QStringLiteral("not_connected")) << "Nicht verbunden";
}

// The values were formatted in texts_data, which QtTest runs after initTestCase, so the app locale
// was already in effect.
void TestAppLocale::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The named styles, whatever the system's language and time zone: the moment is written in its own zone.
void TestAppLocale::dateTimeStyles_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<DateStyle>("date");
    QTest::addColumn<TimeStyle>("time");
    QTest::addColumn<QString>("expected");
    // The evening is in UTC and the morning in Berlin time; each is written in its own zone.
    const QDateTime evening(QDate(2026, 12, 15), QTime(18, 3, 24), QTimeZone::utc());
    const QDateTime morning(QDate(2026, 3, 5), QTime(7, 5, 9), QTimeZone("Europe/Berlin"));
    QTest::newRow("abbreviated") << evening << DateStyle::Abbreviated << TimeStyle::Omitted << "15. Dez. 2026";
    QTest::newRow("long: no weekday") << evening << DateStyle::Long << TimeStyle::Omitted << "15. Dezember 2026";
    QTest::newRow("complete") << evening << DateStyle::Complete << TimeStyle::Omitted << "Dienstag, 15. Dezember 2026";
    QTest::newRow("shortened") << evening << DateStyle::Omitted << TimeStyle::Shortened << "18:03";
    QTest::newRow("standard: no zone") << evening << DateStyle::Omitted << TimeStyle::Standard << "18:03:24";
    QTest::newRow("abbreviated, shortened") << evening << DateStyle::Abbreviated << TimeStyle::Shortened
                                            << "15. Dez. 2026, 18:03";
    QTest::newRow("abbreviated, standard") << evening << DateStyle::Abbreviated << TimeStyle::Standard
                                           << "15. Dez. 2026, 18:03:24";
    // Long and complete dates join the time with "um"; abbreviated dates join it with a comma.
    QTest::newRow("long, standard") << evening << DateStyle::Long << TimeStyle::Standard << "15. Dezember 2026 um 18:03:24";
    QTest::newRow("complete, shortened") << evening << DateStyle::Complete << TimeStyle::Shortened
                                         << "Dienstag, 15. Dezember 2026 um 18:03";
    // The day has no leading zero while hours, minutes and seconds do: 07:05:09.
    QTest::newRow("one-digit day and hour") << morning << DateStyle::Abbreviated << TimeStyle::Standard
                                            << "5. März 2026, 07:05:09";
    // Adding three months to March gives June, written in full without a point.
    QTest::newRow("month without a point") << morning.addMonths(3) << DateStyle::Abbreviated << TimeStyle::Omitted
                                           << "5. Juni 2026";
    // Adding six months gives September, which is shortened to four letters plus a point.
    QTest::newRow("four-letter month") << morning.addMonths(6) << DateStyle::Abbreviated << TimeStyle::Omitted
                                       << "5. Sept. 2026";
    // Converting 18:03 UTC to Berlin time in December adds one hour, so 19:03 is written.
    QTest::newRow("in its own zone") << evening.toTimeZone(QTimeZone("Europe/Berlin")) << DateStyle::Abbreviated
                                     << TimeStyle::Shortened << "15. Dez. 2026, 19:03";
    // Omitting both parts yields an empty string.
    QTest::newRow("nothing") << evening << DateStyle::Omitted << TimeStyle::Omitted << "";
}

void TestAppLocale::dateTimeStyles()
{
    QFETCH(QDateTime, at);
    QFETCH(DateStyle, date);
    QFETCH(TimeStyle, time);
    QFETCH(QString, expected);
    QCOMPARE(formatDateTime(at, date, time), expected);
    // formatDate and formatTime must agree with formatDateTime when the other part is omitted.
    QCOMPARE(formatDate(at.date(), date), formatDateTime(at, date, TimeStyle::Omitted));
    QCOMPARE(formatTime(at.time(), time), formatDateTime(at, DateStyle::Omitted, time));
}

// Dates and numbers that QML writes follow the same locale.
void TestAppLocale::qmlFormats()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // JavaScript months count from zero, so month 11 is December. The expected short date is
    // 13.12.26.
    component.setData(R"(import QtQml
QtObject {
    property string locale: Qt.locale().name
    property string number: Number(66.34).toLocaleString(Qt.locale(), "f", 1)
    property string date: new Date(2026, 11, 13).toLocaleDateString(Qt.locale(), Locale.ShortFormat)
})", QUrl());
    // Owns the created object, so it is deleted before the engine at scope end.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("locale").toString(), QStringLiteral("de_DE"));
    QCOMPARE(object->property("number").toString(), QStringLiteral("66,3"));
    QCOMPARE(object->property("date").toString(), QStringLiteral("13.12.26"));
}

// No GUI application is needed, since only locale, formatting and QML logic run.
BREVARO_TEST_GUILESS_MAIN(TestAppLocale)

} // namespace brevaro

#include "tst_applocale.moc"
