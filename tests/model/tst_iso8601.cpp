/*
 * Checks the ISO-8601 helpers in both directions: parseIso8601 on byte views and on QString,
 * formatIso8601 and appendIso8601 for output, and conversion to and from QDateTime. Each `_data`
 * slot builds rows, and the slot of the same name without the suffix fetches and checks each row.
 * Expected instants are built by `at` from a UTC calendar day plus a time of day and compared as
 * microseconds since the epoch, so no local zone takes part. The formatting rows also parse their
 * own output back, which ties the two directions together.
 */
#include "model/Iso8601.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>
#include <QTimeZone>

namespace brevaro::test {

namespace {
// Adds the time of day to UTC midnight of the given day. A Timestamp counts microseconds: the
// epoch row expects 0 and half a second before it expects -500000.
Timestamp at(std::chrono::sys_days day, std::chrono::microseconds time) { return Timestamp{day + time}; }
constexpr std::chrono::sys_days may1 = std::chrono::sys_days{2024y / std::chrono::May / 1};
} // namespace

class TestIso8601 : public QObject
{
    Q_OBJECT

private slots:
    void parsesInternetDateTime_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("micros"); // since the epoch
        // Reduces a Timestamp to its raw microsecond count so the column holds a plain qint64 and
        // the slot compares integers.
        const auto us = [](Timestamp t) { return static_cast<qint64>(t.time_since_epoch().count()); };
        QTest::newRow("utc") << QByteArray("2024-05-01T06:30:00Z") << us(at(may1, 6h + 30min));
        QTest::newRow("fraction") << QByteArray("2024-05-01T06:30:00.123Z") << us(at(may1, 6h + 30min + 123ms));
        // The offset is subtracted: 08:30 at +02:00 is 06:30 UTC, the same instant as the "utc"
        // row.
        QTest::newRow("offset") << QByteArray("2024-05-01T08:30:00+02:00") << us(at(may1, 6h + 30min));
        QTest::newRow("fraction and offset") << QByteArray("2024-05-01T08:30:00.500+02:00")
                                             << us(at(may1, 6h + 30min + 500ms));
        // A negative offset is added back: 01:00 plus 5 h 30 min is 06:30 UTC.
        QTest::newRow("negative offset") << QByteArray("2024-05-01T01:00:00-05:30") << us(at(may1, 6h + 30min));
        // 01:00 minus 2 h falls before midnight, so the instant lands on 30 April at 23:00 UTC.
        QTest::newRow("offset across midnight") << QByteArray("2024-05-01T01:00:00+02:00")
                                                << us(at(std::chrono::sys_days{2024y / std::chrono::April / 30}, 23h));
        QTest::newRow("microseconds") << QByteArray("2024-05-01T06:30:00.000001Z") << us(at(may1, 6h + 30min + 1us));
        // The seventh fractional digit is cut, not rounded: .1234569 gives 123456 µs, not 123457.
        QTest::newRow("digits beyond microseconds cut") << QByteArray("2024-05-01T06:30:00.1234569Z")
                                                        << us(at(may1, 6h + 30min + 123456us));
        QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << us(at(std::chrono::sys_days{2024y / std::chrono::February / 29}, 0us));
        QTest::newRow("epoch") << QByteArray("1970-01-01T00:00:00Z") << qint64(0);
        // 23:59:59.5 on the last day of 1969 is half a second before the epoch, which checks
        // negative counts.
        QTest::newRow("before the epoch") << QByteArray("1969-12-31T23:59:59.5Z") << qint64(-500000);
    }
    void parsesInternetDateTime()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, micros);
        const auto parsed = parseIso8601(std::string_view(text.constData(), text.size()));
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->time_since_epoch().count(), micros);
        // The QString overload must give the same instant as the byte overload.
        const auto fromText = parseIso8601(QString::fromLatin1(text));
        QVERIFY(fromText.has_value());
        QCOMPARE(*fromText, *parsed);
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("date only") << QByteArray("2024-05-01");
        // A time without Z or an offset is refused rather than read in some local zone.
        QTest::newRow("no zone") << QByteArray("2024-05-01T06:30:00");
        QTest::newRow("no zone with fraction") << QByteArray("2024-05-01T06:30:00.123");
        QTest::newRow("seconds as number") << QByteArray("1714545000");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not a leap year") << QByteArray("2023-02-29T00:00:00Z");
        QTest::newRow("month 13") << QByteArray("2024-13-01T00:00:00Z");
        QTest::newRow("day 0") << QByteArray("2024-05-00T00:00:00Z");
        // Hour 24 and second 60 are both out of range, so neither an end-of-day form nor a leap
        // second is accepted.
        QTest::newRow("hour 24") << QByteArray("2024-05-01T24:00:00Z");
        QTest::newRow("second 60") << QByteArray("2024-05-01T06:30:60Z");
        // A dot must be followed by at least one digit.
        QTest::newRow("dot without digits") << QByteArray("2024-05-01T06:30:00.Z");
        QTest::newRow("space separator") << QByteArray("2024-05-01 06:30:00Z");
        QTest::newRow("leading space") << QByteArray(" 2024-05-01T06:30:00Z");
        QTest::newRow("trailing space") << QByteArray("2024-05-01T06:30:00Z ");
        QTest::newRow("offset without colon") << QByteArray("2024-05-01T06:30:00+0200");
        QTest::newRow("offset hours only") << QByteArray("2024-05-01T06:30:00+02");
        QTest::newRow("offset minutes 60") << QByteArray("2024-05-01T06:30:00+02:60");
        QTest::newRow("no seconds") << QByteArray("2024-05-01T06:30Z");
        QTest::newRow("short year") << QByteArray("24-05-01T06:30:00Z");
        // The whole input must be used up: anything after the zone fails the parse.
        QTest::newRow("text after zone") << QByteArray("2024-05-01T06:30:00Zx");
    }
    void rejects()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!parseIso8601(std::string_view(text.constData(), text.size())).has_value());
        // Every rejected text must fail through both overloads.
        QVERIFY(!parseIso8601(QString::fromLatin1(text)).has_value());
    }

    void formatsUtcWholeSeconds_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        const auto us = [](Timestamp t) { return static_cast<qint64>(t.time_since_epoch().count()); };
        QTest::newRow("whole") << us(at(may1, 6h + 30min)) << QStringLiteral("2024-05-01T06:30:00Z");
        // 999 ms is dropped, not rounded up to the next second.
        QTest::newRow("fraction cut off") << us(at(may1, 6h + 30min + 999ms)) << QStringLiteral("2024-05-01T06:30:00Z");
        QTest::newRow("epoch") << qint64(0) << QStringLiteral("1970-01-01T00:00:00Z");
        // One microsecond before the epoch is floored to the second before it (23:59:59), not
        // truncated toward zero to 00:00:00.
        QTest::newRow("before the epoch rounds down") << qint64(-1) << QStringLiteral("1969-12-31T23:59:59Z");
        QTest::newRow("end of year") << us(at(std::chrono::sys_days{2023y / std::chrono::December / 31}, 23h + 59min + 59s))
                                     << QStringLiteral("2023-12-31T23:59:59Z");
    }
    void formatsUtcWholeSeconds()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        const Timestamp time{std::chrono::microseconds{micros}};
        QCOMPARE(formatIso8601(time), text);
        // Starting from "x" shows that appendIso8601 adds to the string instead of replacing it.
        std::string out = "x";
        appendIso8601(out, time);
        QCOMPARE(QString::fromStdString(out), QLatin1Char('x') + text);
        // Parsing the formatted text gives the instant floored to whole seconds; for -1 µs the
        // floor is -1 s, which matches 23:59:59.
        QCOMPARE(parseIso8601(text), std::optional<Timestamp>(floor<std::chrono::seconds>(time)));
    }

    void convertsToQDateTime()
    {
        const Timestamp time = at(may1, 6h + 30min + 123456us);
        const QDateTime dateTime = toQDateTime(time);
        QCOMPARE(dateTime.timeSpec(), Qt::UTC);
        // QDateTime keeps only milliseconds, so 123456 µs shows as 123 ms.
        QCOMPARE(dateTime, QDateTime(QDate(2024, 5, 1), QTime(6, 30, 0, 123), Qt::UTC));
        // Converting back gives 123 ms, so the last 456 µs are lost in the round trip.
        QCOMPARE(fromQDateTime(dateTime), at(may1, 6h + 30min + 123ms));
        // QTimeZone(7200) is a fixed offset of +2 h, so 08:30 there is 06:30 UTC.
        QCOMPARE(fromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone(7200))), at(may1, 6h + 30min));
    }
};

BREVARO_TEST_APPLESS_MAIN(TestIso8601)

} // namespace brevaro::test

#include "tst_iso8601.moc"
