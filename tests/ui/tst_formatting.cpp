/*
 * Data-driven Qt tests fix how the formatting helpers render numbers, clock-style durations,
 * values with units and day strings under a German default locale. Each _data slot fills a table
 * of rows, and its paired slot fetches one row at a time and compares the helper's output with the
 * expected text. initTestCase has to run first so that the locale the rows assume is in force.
 * Non-finite inputs and durations too large to convert are expected to collapse to one shared dash
 * string.
 */
#include "ui/Formatting.h"
#include "support/TestMain.h"

#include <QLocale>
#include <QTest>

#include <limits>

namespace brevaro {

class TestFormatting : public QObject
{
    Q_OBJECT

private slots:
    // Sets the process-wide default locale before any row runs, because the expected commas,
    // thousands dots and month abbreviations in every table depend on it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void number_data();
    void number();
    void duration_data();
    void duration();
    void durationWithUnit_data();
    void durationWithUnit();
    void value_data();
    void value();
    void dayText_data();
    void dayText();
};

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const QString dash = QStringLiteral("—");
} // namespace

void TestFormatting::number_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The rows spell out the rule: a value within 0.05 of an integer prints as that integer with
    // no grouping, and any other value gets one decimal with the locale's comma and grouping dots.
    // So 2.96 gives 3, 2.94 gives 2,9 and 2.5 stays 2,5.
    QTest::newRow("near an integer") << 2.96 << "3";
    QTest::newRow("one decimal, German comma") << 3.06 << "3,1";
    QTest::newRow("grouping in the decimal form") << 1234.56 << "1.234,6";
    QTest::newRow("integer without grouping") << 12345.01 << "12345";
    // -0.04 rounds to zero and the expected text has no minus sign, so neither a tiny negative nor
    // negative zero may print as -0.
    QTest::newRow("small negative is zero, no sign") << -0.04 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative integer") << -7.02 << "-7";
    QTest::newRow("half is not near") << 2.5 << "2,5";
    QTest::newRow("0.06 away is not near") << 2.94 << "2,9";
    // 3.05 is stored slightly below 3.05 in binary, so its distance to 3 is just under 0.05 and it
    // counts as near an integer.
    QTest::newRow("3.05 lies just within 0.05 in binary") << 3.05 << "3";
    QTest::newRow("12.34") << 12.34 << "12,3";
    // Beyond the signed 64-bit range the integer form cannot hold the value, so even a whole
    // number like 1e19 is expected in the grouped decimal form.
    QTest::newRow("beyond 2^63 takes the locale form") << 1e19 << "10.000.000.000.000.000.000,0";
    QTest::newRow("below -2^63 too") << -1e19 << "-10.000.000.000.000.000.000,0";
    QTest::newRow("largest integer below 2^63") << 9223372036854774784.0 << "9223372036854774784";
    QTest::newRow("infinity") << inf << dash;
    QTest::newRow("minus infinity") << -inf << dash;
    QTest::newRow("not a number") << notANumber << dash;
}

void TestFormatting::number()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value), text);
}

void TestFormatting::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // Durations round to whole seconds with halves rounding up (3599.5 becomes 3600, that is
    // 01:00:00). Negative input clamps to zero, and hours neither wrap at 24 nor stop at two
    // digits.
    QTest::newRow("negative counts as zero") << -5.0 << "00:00:00";
    QTest::newRow("just below a half") << 3599.4 << "00:59:59";
    QTest::newRow("half rounds up") << 3599.5 << "01:00:00";
    QTest::newRow("59.5") << 59.5 << "00:01:00";
    QTest::newRow("a full day") << 86400.0 << "24:00:00";
    QTest::newRow("hours beyond two digits") << 360000.0 << "100:00:00";
    // 2^63 seconds no longer fits a signed 64-bit count, so it yields the dash. One step lower,
    // 9223372036854774784 s is 2562047788015215 hours (9223372036854774000 s) plus 784 s, giving
    // 13:04 in the next row.
    QTest::newRow("2^63 is too large") << 9223372036854775808.0 << dash;
    QTest::newRow("largest below 2^63") << 9223372036854774784.0 << "2562047788015215:13:04";
    QTest::newRow("infinity") << inf << dash;
    QTest::newRow("not a number") << notANumber << dash;
}

void TestFormatting::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(seconds), text);
}

void TestFormatting::durationWithUnit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text"); // null: no duration unit
    QTest::newRow("s") << 75.0 << "s" << "00:01:15";
    QTest::newRow("sec") << 75.0 << "sec" << "00:01:15";
    QTest::newRow("SECONDS") << 75.0 << "SECONDS" << "00:01:15";
    QTest::newRow("min with blanks around") << 2.0 << " Min " << "00:02:00";
    QTest::newRow("min.") << 2.0 << "min." << "00:02:00";
    QTest::newRow("minutes") << 2.0 << "minutes" << "00:02:00";
    // 1.5 h becomes 5400 s before any rounding and gives 01:30:00; rounding the hours first would
    // give 02:00:00.
    QTest::newRow("fraction multiplied before rounding") << 1.5 << "h" << "01:30:00";
    QTest::newRow("hr") << 1.0 << "hr" << "01:00:00";
    QTest::newRow("hours with a line break") << 2.0 << "hours\n" << "02:00:00";
    QTest::newRow("hrs") << 1.0 << "hrs" << QString();
    QTest::newRow("minute") << 1.0 << "minute" << QString();
    QTest::newRow("second") << 1.0 << "second" << QString();
    QTest::newRow("m") << 1.0 << "m" << QString();
    QTest::newRow("empty") << 1.0 << "" << QString();
    QTest::newRow("kg") << 1.0 << "kg" << QString();
    QTest::newRow("infinite minutes") << inf << "min" << dash;
}

void TestFormatting::durationWithUnit()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    const auto result = formatDuration(value, unit);
    // Rows with a null expected text are those where no duration result is expected, and the
    // contents are compared only when a result exists.
    QCOMPARE(result.has_value(), !text.isNull());
    if (result)
        QCOMPARE(*result, text);
}

void TestFormatting::value_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    // formatValue uses the duration form for duration units and swaps a few known unit codes for
    // German words or drops them. Any other unit is appended verbatim after one blank, which is
    // why a unit with a leading blank gives two blanks.
    QTest::newRow("minutes as a duration") << 90.0 << "min" << "01:30:00";
    QTest::newRow("empty unit stands alone") << 72.0 << "" << "72";
    QTest::newRow("unit after a blank") << 72.0 << "bpm" << "72 bpm";
    QTest::newRow("a count has no unit word") << 8123.0 << "count" << "8123";
    QTest::newRow("per minute in German") << 14.5 << "count/min" << "14,5 pro Minute";
    QTest::newRow("a score in points") << 42.0 << "score" << "42 Punkte";
    QTest::newRow("units compare exactly") << 3.0 << "Count" << "3 Count";
    QTest::newRow("decimal with unit") << 72.26 << "kg" << "72,3 kg";
    QTest::newRow("unit kept untrimmed") << 5.0 << " kg" << "5  kg";
    QTest::newRow("infinite with unit") << inf << "kg" << dash + QStringLiteral(" kg");
    // With a duration unit the infinite value shows only the dash, while other units keep their
    // suffix after the dash.
    QTest::newRow("infinite duration is the dash alone") << inf << "s" << dash;
}

void TestFormatting::value()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QCOMPARE(formatValue(value, unit), text);
}

void TestFormatting::dayText_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("withYear");
    QTest::addColumn<QString>("text");
    // A valid ISO day becomes the German day number and abbreviated month, with the year only when
    // asked. Text that is not a valid day, including an impossible month or an empty string, comes
    // back unchanged.
    QTest::newRow("axis") << "2026-11-30" << false << "30. Nov.";
    QTest::newRow("with year") << "2026-11-30" << true << "30. Nov. 2026";
    QTest::newRow("single digit day") << "2026-12-01" << false << "1. Dez.";
    QTest::newRow("no day") << "2026-13-40" << true << "2026-13-40";
    QTest::newRow("other text") << "bald" << false << "bald";
    QTest::newRow("empty") << "" << true << "";
}

void TestFormatting::dayText()
{
    QFETCH(QString, day);
    QFETCH(bool, withYear);
    QFETCH(QString, text);
    QCOMPARE(formatDayText(day, withYear), text);
}

BREVARO_TEST_GUILESS_MAIN(TestFormatting)

} // namespace brevaro

#include "tst_formatting.moc"
