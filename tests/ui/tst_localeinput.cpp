/*
 * Tests cover the German number parsing and formatting behind the number field, the
 * LocaleNumberInput object that keeps typed text apart from its parsed value, and the date-time
 * picker model. The picker tests cover its month grid, day and time setters and month navigation.
 * initTestCase installs the app locale, which every expected string assumes. Signal spies show
 * that only user edits emit the edit signals, not values set from code or rejected picks.
 */
#include "ui/AppLocale.h"
#include "ui/DateTimePickerModel.h"
#include "ui/LocaleNumberInput.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace brevaro {

// The number field's reading and writing of German numbers, and the date-time picker's month
// grid and picks.
class TestLocaleInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppLocale(); }
    void parse_data();
    void parse();
    void format_data();
    void format();
    void typingKeepsTextAndUpdatesValue();
    void leavingTheFieldFormatsTheValue();
    void settingTheValueFromOutside();
    void monthGridStartsOnMonday();
    void pickingADayKeepsTheTime();
    void hourAndMinute();
    void monthNavigation();
    void daylightSavingGap();
};

void TestLocaleInput::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    // Empty or blank text reads as 0. A point counts as the decimal mark only when no comma is
    // present, and the result is rounded to the allowed fraction digits: 1,235 with two digits
    // gives 1.24, and 2,6 with none gives 3.
    QTest::newRow("empty is 0") << "" << 2 << true << 0.0;
    QTest::newRow("blanks are 0") << "  " << 2 << true << 0.0;
    QTest::newRow("whole") << "12" << 2 << true << 12.0;
    QTest::newRow("comma") << "12,5" << 2 << true << 12.5;
    QTest::newRow("grouped") << "1.234,56" << 2 << true << 1234.56;
    QTest::newRow("point without comma") << "12.5" << 2 << true << 12.5;
    QTest::newRow("surrounding blanks") << " 7,25 " << 2 << true << 7.25;
    QTest::newRow("negative") << "-3,5" << 2 << true << -3.5;
    QTest::newRow("third digit rounds") << "1,235" << 2 << true << 1.24;
    QTest::newRow("no fraction allowed") << "2,6" << 0 << true << 3.0;
    // Stray letters, a second comma, a lone comma and overflow to infinity all fail; the value
    // column is not checked for these rows.
    QTest::newRow("letters") << "12,x" << 2 << false << 0.0;
    QTest::newRow("two commas") << "1,2,3" << 2 << false << 0.0;
    QTest::newRow("only a comma") << "," << 2 << false << 0.0;
    QTest::newRow("infinite") << "1e400" << 2 << false << 0.0;
}

void TestLocaleInput::parse()
{
    QFETCH(QString, text);
    QFETCH(int, digits);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto parsed = parseLocaleNumber(text, digits, appLocale());
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
}

void TestLocaleInput::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("text");
    // least and most are the minimum and maximum fraction digits. -0.001 rounds to zero and prints
    // without a sign.
    QTest::newRow("zero") << 0.0 << 0 << 2 << "0";
    QTest::newRow("whole") << 42.0 << 0 << 2 << "42";
    QTest::newRow("one digit") << 12.5 << 0 << 2 << "12,5";
    QTest::newRow("two digits") << 0.25 << 0 << 2 << "0,25";
    QTest::newRow("rounded") << 1.236 << 0 << 2 << "1,24";
    QTest::newRow("grouped") << 1234.5 << 0 << 2 << "1.234,5";
    QTest::newRow("minimum digits") << 3.0 << 1 << 2 << "3,0";
    QTest::newRow("tiny negative") << -0.001 << 0 << 2 << "0";
    QTest::newRow("negative") << -2.5 << 0 << 2 << "-2,5";
}

void TestLocaleInput::format()
{
    QFETCH(double, value);
    QFETCH(int, least);
    QFETCH(int, most);
    QFETCH(QString, text);
    QCOMPARE(formatLocaleNumber(value, least, most, appLocale()), text);
}

void TestLocaleInput::typingKeepsTextAndUpdatesValue()
{
    LocaleNumberInput input;
    QSignalSpy edited(&input, &LocaleNumberInput::valueEdited);
    // Half-typed text such as a trailing comma is kept exactly as typed and still parses to 12.
    input.edit(QStringLiteral("12,"));
    QCOMPARE(input.text(), QStringLiteral("12,"));
    QCOMPARE(input.value(), 12.0);
    QVERIFY(input.acceptable());
    // Unparsable text is kept and marked unacceptable, but the value keeps its last good number.
    // The spy therefore counts only the two parsable edits.
    input.edit(QStringLiteral("12,x"));
    QCOMPARE(input.text(), QStringLiteral("12,x"));
    QVERIFY(!input.acceptable());
    QCOMPARE(input.value(), 12.0);
    input.edit(QStringLiteral("12,75"));
    QCOMPARE(input.value(), 12.75);
    QCOMPARE(edited.size(), 2);
}

void TestLocaleInput::leavingTheFieldFormatsTheValue()
{
    LocaleNumberInput input;
    input.edit(QStringLiteral("1234,567"));
    QCOMPARE(input.value(), 1234.57);
    // commit rewrites the text from the rounded value in locale form, so 1234,567 becomes 1234.57
    // and shows as 1.234,57.
    input.commit();
    QCOMPARE(input.text(), QStringLiteral("1.234,57"));
    input.edit(QStringLiteral("oops"));
    // Committing unparsable text restores the text of the last good value and makes the field
    // acceptable again.
    input.commit();
    QCOMPARE(input.text(), QStringLiteral("1.234,57"));
    QVERIFY(input.acceptable());
}

void TestLocaleInput::settingTheValueFromOutside()
{
    LocaleNumberInput input;
    QSignalSpy edited(&input, &LocaleNumberInput::valueEdited);
    // A value set from code is rounded to the fraction limit (7.125 becomes 7.13) and emits no
    // valueEdited. Lowering the limit to 0 rounds the stored value as well.
    input.setValue(7.125);
    QCOMPARE(input.value(), 7.13);
    QCOMPARE(input.text(), QStringLiteral("7,13"));
    input.setMaximumFractionDigits(0);
    QCOMPARE(input.value(), 7.0);
    QCOMPARE(input.text(), QStringLiteral("7"));
    QCOMPARE(edited.size(), 0);
    // A year shows without a thousands separator and reads back the same.
    input.setValue(1985);
    QCOMPARE(input.text(), QStringLiteral("1.985"));
    // Turning grouping off drops the thousands dot, and typed text without it parses to the same
    // number.
    input.setGrouping(false);
    QCOMPARE(input.text(), QStringLiteral("1985"));
    input.edit(QStringLiteral("1990"));
    QCOMPARE(input.value(), 1990.0);
}

void TestLocaleInput::monthGridStartsOnMonday()
{
    // December 2026 begins on a Tuesday.
    const auto cells = monthGrid(2026, 12, QDate(2026, 12, 13), QDate(2026, 12, 12));
    // The grid has six rows of seven days. Index 0 is the last day of the previous month, so index
    // n holds day n of the month shown, which makes index 12 today and index 13 the selection. The
    // 10 trailing cells run into the next year.
    QCOMPARE(cells.size(), std::size_t(42));
    QCOMPARE(cells.front().day, 30);
    QCOMPARE(cells.front().month, 11);
    QVERIFY(!cells.front().inShownMonth);
    QCOMPARE(cells[1].day, 1);
    QVERIFY(cells[1].inShownMonth);
    QVERIFY(cells[12].today);
    QVERIFY(cells[13].selected);
    QCOMPARE(cells[13].accessibleName, QStringLiteral("Sonntag, 13. Dezember 2026"));
    QCOMPARE(cells.back().day, 10);
    QCOMPARE(cells.back().year, 2027);
    QCOMPARE(DateTimePickerModel::weekdayNames(), QStringList({"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
}

void TestLocaleInput::pickingADayKeepsTheTime()
{
    DateTimePickerModel picker;
    const QTimeZone zone("Europe/Berlin");
    picker.setTimeZone(zone);
    picker.setDateTime(QDateTime(QDate(2026, 12, 13), QTime(19, 45, 30), zone));
    QCOMPARE(picker.dateText(), QStringLiteral("13.12.2026"));
    QCOMPARE(picker.timeText(), QStringLiteral("19:45"));
    QSignalSpy edited(&picker, &DateTimePickerModel::dateTimeEdited);
    // Picking a day keeps the time of day but drops the seconds (19:45:30 becomes 19:45) and moves
    // the shown month to the picked one.
    picker.selectDay(2026, 11, 30);
    QCOMPARE(picker.dateTime(), QDateTime(QDate(2026, 11, 30), QTime(19, 45), zone));
    QCOMPARE(picker.shownMonth(), 11);
    QCOMPARE(picker.monthTitle(), QStringLiteral("November 2026"));
    QCOMPARE(edited.size(), 1);
    // A day that does not exist in its month, such as 30 February, is ignored with no signal and
    // no change.
    picker.selectDay(2026, 2, 30);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(picker.accessibleText(), QStringLiteral("Montag, 30. November 2026, 19:45 Uhr"));
}

void TestLocaleInput::hourAndMinute()
{
    DateTimePickerModel picker;
    const QTimeZone zone("Europe/Berlin");
    picker.setTimeZone(zone);
    picker.setDateTime(QDateTime(QDate(2026, 3, 7), QTime(8, 5), zone));
    picker.setHour(23);
    picker.setMinute(7);
    QCOMPARE(picker.timeText(), QStringLiteral("23:07"));
    // Hours past the end of the day are clamped to 23 rather than wrapped.
    picker.setHour(30);
    QCOMPARE(picker.hour(), 23);
    QCOMPARE(picker.timestamp(), fromQDateTime(QDateTime(QDate(2026, 3, 7), QTime(23, 7), zone)));
}

void TestLocaleInput::monthNavigation()
{
    DateTimePickerModel picker;
    const QTimeZone zone("Europe/Berlin");
    picker.setTimeZone(zone);
    picker.setDateTime(QDateTime(QDate(2026, 12, 31), QTime(12, 0), zone));
    // Navigation only changes the shown month. The selected date stays as it was, and no cell of
    // the new month is marked selected.
    picker.showNextMonth();
    QCOMPARE(picker.monthTitle(), QStringLiteral("Januar 2027"));
    QCOMPARE(picker.dateText(), QStringLiteral("31.12.2026"));
    QVERIFY(std::none_of(picker.dayCells().begin(), picker.dayCells().end(),
                         [](const CalendarDayCell &c) { return c.inShownMonth && c.selected; }));
    picker.showPreviousMonth();
    picker.showPreviousMonth();
    QCOMPARE(picker.shownMonth(), 11);
    // showSelectedMonth jumps back to the month of the selected date.
    picker.showSelectedMonth();
    QCOMPARE(picker.shownMonth(), 12);
}

void TestLocaleInput::daylightSavingGap()
{
    DateTimePickerModel picker;
    const QTimeZone zone("Europe/Berlin");
    picker.setTimeZone(zone);
    picker.setDateTime(QDateTime(QDate(2026, 3, 29), QTime(1, 30), zone));
    // On this day the zone's clock skips the hour after 2:00. Setting hour 2 must still give a
    // valid date-time on the same day instead of an invalid value.
    picker.setHour(2);
    QVERIFY(picker.dateTime().isValid());
    QCOMPARE(picker.dateTime().date(), QDate(2026, 3, 29));
}

BREVARO_TEST_GUILESS_MAIN(TestLocaleInput)

} // namespace brevaro

#include "tst_localeinput.moc"
