// Which documents the decoder accepts and how it reads or rejects them, pinned class by class
// (numbers, strings and escapes, UTF-8, structure, depth, trailing content), each at the root,
// inside a list under a key no record knows, and as the typed field of a record.

#include "model/codec/Codec.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::json::conformance {

// Record with id as its only field; decisions hides each input inside a list under the key skipped
// and then reads id back as p, so the skipped column shows "ok p" exactly when the decoder accepts
// the whole wrapper document.
struct SkipProbe
{
    QString id;
};
// Boost.Describe lists id as the sole described member, so the key skipped in the wrapper matches
// no member of SkipProbe.
BOOST_DESCRIBE_STRUCT(SkipProbe, (), (id))

struct DoubleProbe
{
    // Receives the rows of type 'd'; the null row shows that null here is refused with a message
    // naming value, rather than leaving this default 0 in place.
    double value = 0;
};
BOOST_DESCRIBE_STRUCT(DoubleProbe, (), (value))

struct IntProbe
{
    // Receives the rows of type 'i'; the table pins 1e5 and 7.0 as the integers 100000 and 7, and
    // rejects 9223372036854775808 because it lies one above the qint64 range.
    qint64 value = 0;
};
BOOST_DESCRIBE_STRUCT(IntProbe, (), (value))

struct UnsignedProbe
{
    // Receives the rows of type 'u'; -1 and 4294967296 (2^32, one above the quint32 maximum) both
    // fail with the range message that names the field value.
    quint32 value = 0;
};
BOOST_DESCRIBE_STRUCT(UnsignedProbe, (), (value))

struct TextProbe
{
    // Receives the rows of type 's'; for every string row that is accepted, the typed column
    // equals the atRoot column, because encoding the field writes it as a quoted JSON string in
    // the same form.
    QString value;
};
BOOST_DESCRIBE_STRUCT(TextProbe, (), (value))

// "ok <the value written again>" or the German detail of the failure.
template <class Read>
QString outcome(Read read)
{
    // Only DecodingError is turned into text here; any other exception propagates out of outcome
    // and out of the test slot.
    try {
        // read returns the encoded bytes, which are read as UTF-8 before the prefix is added, so
        // that they compare character by character with the expected columns built by
        // QString::fromUtf8.
        return QStringLiteral("ok ") + QString::fromUtf8(read());
    } catch (const DecodingError &error) {
        // Returns the German text pinned in the table; for syntax errors it holds a byte position
        // that the rows show is 1-based, e.g. "+1" fails at byte 1, the plus sign itself.
        return describeDecodingError(error);
    }
}

// Wraps the raw JSON as the value member of a one-field object and encodes only the decoded
// member, so the typed column shows how the C++ field type reshapes the input: 1e5 read into
// IntProbe comes back as 100000, while atRoot keeps 1e+05.
template <class Probe>
QString typedOutcome(const QByteArray &value)
{
    // The prefix {"value": is 9 bytes long, so a syntax error at root byte 1 (as for +1) appears
    // at byte 10 in the typed column, and one at root byte 3 appears at byte 12.
    return outcome([&] { return encode(decode<Probe>("{\"value\":" + value + "}").value); });
}

// Builds depth opening brackets followed by the same number of closing ones; depth 3 gives [[[]]],
// 6 bytes. Depth 0 gives an empty byte array, which is the empty document and not an empty list.
QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Table-driven QtTest suite: decisions_data adds one row per input, and decisions runs each row
// through three decoding paths and compares the exact outcome strings.
class TestCodecConformance : public QObject
{
    Q_OBJECT

private slots:
    // Each row passes its bytes with an explicit length, so that rows with an embedded NUL, such
    // as "[1,\x00 2]" with 7 bytes, keep every byte instead of stopping at the NUL.
    void decisions_data()
    {
        // Raw input bytes, inserted unchanged into all three paths.
        QTest::addColumn<QByteArray>("json");
        // The typed field: d double, i qint64, u quint32, s text, - none.
        QTest::addColumn<char>("type");
        // Outcome of decoding the bytes as a free JSONValue and encoding them again; accepted rows
        // show the canonical output, such as compact arrays and exponents written like 1e+05.
        QTest::addColumn<QString>("atRoot");
        // Outcome when the bytes sit inside [ ] under the unknown key; the prefix {"skipped":[ is
        // 12 bytes long, so an error at root byte 1 appears here at byte 13.
        QTest::addColumn<QString>("skipped");
        // Outcome for the typed probe field; it is empty for rows of type '-', because decisions
        // then checks only that it is empty.
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero") << QByteArray("0", 1) << 'd'
            << QString::fromUtf8("ok 0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0");
        // -0 is written back as 0 in every column, while -0.0 in the next row keeps its sign as
        // -0, so the integer and fraction spellings of negative zero are pinned to different
        // results.
        QTest::newRow("minus zero") << QByteArray("-0", 2) << 'd'
            << QString::fromUtf8("ok 0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0");
        QTest::newRow("minus zero fraction") << QByteArray("-0.0", 4) << 'd'
            << QString::fromUtf8("ok -0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok -0");
        QTest::newRow("integer") << QByteArray("123", 3) << 'i'
            << QString::fromUtf8("ok 123")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 123");
        QTest::newRow("negative integer") << QByteArray("-123", 4) << 'i'
            << QString::fromUtf8("ok -123")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok -123");
        QTest::newRow("fraction") << QByteArray("1.5", 3) << 'd'
            << QString::fromUtf8("ok 1.5")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 1.5");
        // At the root 1e5 is written back in exponent form, 1e+05, while IntProbe accepts the same
        // text as the integral value 100000.
        QTest::newRow("exponent") << QByteArray("1e5", 3) << 'i'
            << QString::fromUtf8("ok 1e+05")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 100000");
        // A capital E and an explicit plus sign read the same as 1e5, and since this row targets a
        // double, the typed column also gives 1e+05.
        QTest::newRow("exponent capital plus") << QByteArray("1E+5", 4) << 'd'
            << QString::fromUtf8("ok 1e+05")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 1e+05");
        // A negative exponent scales the digits down: 25e-1 is 2.5, written back without an
        // exponent.
        QTest::newRow("exponent minus") << QByteArray("25e-1", 5) << 'd'
            << QString::fromUtf8("ok 2.5")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 2.5");
        // 0.5e-3 is 0.0005 and comes back as 5e-04, with a sign and two exponent digits.
        QTest::newRow("fraction exponent") << QByteArray("0.5e-3", 6) << 'd'
            << QString::fromUtf8("ok 5e-04")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 5e-04");
        // A fraction of zero is accepted by the qint64 field, and the root also writes 7.0 back as
        // plain 7.
        QTest::newRow("integral fraction") << QByteArray("7.0", 3) << 'i'
            << QString::fromUtf8("ok 7")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 7");
        // The root column encodes 9223372036854775808, one above the input, while the typed qint64
        // field keeps all 19 digits exactly as 9223372036854775807.
        QTest::newRow("int64 max") << QByteArray("9223372036854775807", 19) << 'i'
            << QString::fromUtf8("ok 9223372036854775808")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 9223372036854775807");
        // 2^63 passes as a free value but fails the qint64 field; unlike syntax errors, this range
        // message names the field value instead of Antwortwurzel.
        QTest::newRow("int64 max plus one") << QByteArray("9223372036854775808", 19) << 'i'
            << QString::fromUtf8("ok 9223372036854775808")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei value: Die Zahl 9223372036854775808 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        // -2^63, the qint64 minimum, is kept exactly in both the root and the typed column.
        QTest::newRow("int64 min") << QByteArray("-9223372036854775808", 20) << 'i'
            << QString::fromUtf8("ok -9223372036854775808")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok -9223372036854775808");
        QTest::newRow("int64 min minus one") << QByteArray("-9223372036854775809", 20) << 'i'
            << QString::fromUtf8("ok -9223372036854775808")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok -9223372036854775808");
        // 2^64 - 1 has no exact double, so both columns write the nearest double,
        // 18446744073709551616, which is 2^64.
        QTest::newRow("uint64 max") << QByteArray("18446744073709551615", 20) << 'd'
            << QString::fromUtf8("ok 18446744073709551616")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 18446744073709551616");
        // 2^64 itself gives the same text as the row above, so these two inputs, one apart, encode
        // identically.
        QTest::newRow("uint64 max plus one") << QByteArray("18446744073709551616", 20) << 'd'
            << QString::fromUtf8("ok 18446744073709551616")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 18446744073709551616");
        // A negative number in an unsigned field is a range error, although the root accepts -1
        // unchanged.
        QTest::newRow("negative into unsigned") << QByteArray("-1", 2) << 'u'
            << QString::fromUtf8("ok -1")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei value: Die Zahl -1 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        // 4294967296 is 2^32, one more than the largest quint32, and is rejected with the same
        // range message as -1.
        QTest::newRow("beyond uint32") << QByteArray("4294967296", 10) << 'u'
            << QString::fromUtf8("ok 4294967296")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei value: Die Zahl 4294967296 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        // 30 digits reduce to 17 significant digits in the output, 1.2345678901234568e+29, with
        // the last kept digit rounded up from 7 to 8.
        QTest::newRow("long integer") << QByteArray("123456789012345678901234567890", 30) << 'd'
            << QString::fromUtf8("ok 1.2345678901234568e+29")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 1.2345678901234568e+29");
        // 0.1 has no exact double, yet it comes back as 0.1 rather than a long expansion, so the
        // writer emits the short form that the table pins.
        QTest::newRow("shortest round trip") << QByteArray("0.1", 3) << 'd'
            << QString::fromUtf8("ok 0.1")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0.1");
        // The 17-digit input comes back with 16 digits, 2.225073858507201e-308, one fewer than
        // were read.
        QTest::newRow("hard round trip") << QByteArray("2.2250738585072011e-308", 23) << 'd'
            << QString::fromUtf8("ok 2.225073858507201e-308")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 2.225073858507201e-308");
        // 62 characters of input are cut to the 16 significant digits of the nearest double,
        // 3.141592653589793.
        QTest::newRow("many digits") << QByteArray("3.141592653589793238462643383279502884197169399375105820974944", 62) << 'd'
            << QString::fromUtf8("ok 3.141592653589793")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 3.141592653589793");
        // A 26-digit mantissa with trailing zeros and an exponent of seven zero digits reads as
        // -0.100008; the zeros add nothing to the value.
        QTest::newRow("long mantissa with exponent") << QByteArray("-0.10000800000000000000000000e0000000", 37) << 'd'
            << QString::fromUtf8("ok -0.100008")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok -0.100008");
        // The largest finite double is accepted, and its exponent is written back as e+308.
        QTest::newRow("largest double") << QByteArray("1.7976931348623157e308", 22) << 'd'
            << QString::fromUtf8("ok 1.7976931348623157e+308")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 1.7976931348623157e+308");
        // 1e400 exceeds the double range; the skipped column fails with the same message at
        // Antwortwurzel, so the rejection does not depend on any field receiving the value.
        QTest::newRow("huge") << QByteArray("1e400", 5) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.");
        QTest::newRow("huge negative") << QByteArray("-1e400", 6) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.");
        // An exponent of twelve digits is refused with the same too-large message as 1e400.
        QTest::newRow("huge exponent") << QByteArray("1e999999999999", 14) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.");
        // Even a zero mantissa is refused once the exponent is this large, unlike 0e2147483647
        // further down, which reads as 0.
        QTest::newRow("zero with huge exponent") << QByteArray("0e8888888888888888", 18) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.");
        // A huge negative exponent is refused with the too-large message, whereas 1e-400 below
        // quietly becomes 0; the exponent's size, not the result, decides here.
        QTest::newRow("tiny with huge exponent") << QByteArray("1e-8888888888888888", 19) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort enth\xc3\xa4lt eine zu gro\xc3\x9f" "e Zahl.");
        // An exponent of 2147483647, the largest 32-bit int, is still accepted with a zero
        // mantissa and gives 0.
        QTest::newRow("zero with exponent at int limit") << QByteArray("0e2147483647", 12) << 'd'
            << QString::fromUtf8("ok 0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0");
        // 22 leading zeros in the exponent do not count against its size: the value is 1e5, read
        // into IntProbe as 100000.
        QTest::newRow("exponent with leading zeros") << QByteArray("1e0000000000000000000005", 24) << 'i'
            << QString::fromUtf8("ok 1e+05")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 100000");
        // Underflow is not an error: 1e-400 is below every double and reads as 0 in all three
        // columns.
        QTest::newRow("tiny") << QByteArray("1e-400", 6) << 'd'
            << QString::fromUtf8("ok 0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0");
        // 5e-324 is the smallest positive subnormal double and survives a round trip unchanged.
        QTest::newRow("smallest subnormal") << QByteArray("5e-324", 6) << 'd'
            << QString::fromUtf8("ok 5e-324")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 5e-324");
        // 2e-324 is less than half of the smallest subnormal (about 4.94e-324), so it rounds to 0
        // without an error.
        QTest::newRow("below subnormal") << QByteArray("2e-324", 6) << 'd'
            << QString::fromUtf8("ok 0")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok 0");
        // At the root the decoder reads 0 and then reports trailing content from the 1 at byte 2;
        // inside the list or the field, the same 1 is a syntax error at 14 (2+12) and 11 (2+9).
        QTest::newRow("leading zero") << QByteArray("01", 2) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 11).");
        // As with 01: the root takes -0 and reports trailing content from byte 3, the wrappers a
        // syntax error at 15 and 12.
        QTest::newRow("minus leading zero") << QByteArray("-01", 3) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // At the root the input ends after the minus, giving the ends-mid-JSON message; in the
        // wrappers the next byte, ] at 14 or } at 11, is reported as the syntax error.
        QTest::newRow("lone minus") << QByteArray("-", 1) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 11).");
        // A leading plus sign is not part of the number grammar and fails at byte 1.
        QTest::newRow("plus sign") << QByteArray("+1", 2) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).");
        // A number must start with a digit or a minus sign, so .5 fails at byte 1.
        QTest::newRow("leading dot") << QByteArray(".5", 2) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).");
        // At the root, 1. fails at byte 3, one past the last byte, as a syntax error rather than
        // with the ends-mid-JSON message that 1e gets below.
        QTest::newRow("trailing dot") << QByteArray("1.", 2) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // The e at byte 3 is rejected because at least one digit must follow the dot.
        QTest::newRow("dot before exponent") << QByteArray("1.e5", 4) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // At the root the input ends after the e, giving the ends-mid-JSON message; wrapped, the
        // closing bracket at 15 or 12 takes its place.
        QTest::newRow("exponent without digits") << QByteArray("1e", 2) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // Byte 4 lies past the end of 1e+, but this case gets the byte-position message rather
        // than the ends-mid-JSON one.
        QTest::newRow("exponent sign only") << QByteArray("1e+", 3) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).");
        // The root reads 0 and then reports the x at byte 2 as trailing content, the same pattern
        // as 01.
        QTest::newRow("hex") << QByteArray("0x10", 4) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 11).");
        // NaN and Infinity below are not JSON literals and fail at their first byte.
        QTest::newRow("NaN") << QByteArray("NaN", 3) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).");
        QTest::newRow("Infinity") << QByteArray("Infinity", 8) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).");
        // No whitespace may follow the minus sign; the space at byte 2 is the error.
        QTest::newRow("minus space") << QByteArray("- 1", 3) << 'd'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 11).");
        // Rows of type '-' have no probe field, so their typed column stays empty and decisions
        // checks only that.
        QTest::newRow("true") << QByteArray("true", 4) << '-'
            << QString::fromUtf8("ok true")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        QTest::newRow("false") << QByteArray("false", 5) << '-'
            << QString::fromUtf8("ok false")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // null is accepted as a free value and as a list element, but DoubleProbe refuses it with
        // a message naming value, not with the byte-position form.
        QTest::newRow("null") << QByteArray("null", 4) << 'd'
            << QString::fromUtf8("ok null")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("Wert value fehlt");
        // Inside the list, the truncated literal fails at byte 13, where the literal starts
        // (1+12), and not at the bracket after it.
        QTest::newRow("truncated true") << QByteArray("tru", 3) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("");
        // The root reads true and reports the x at byte 5 as trailing content; inside the list the
        // same x is a syntax error at 17.
        QTest::newRow("true with tail") << QByteArray("truex", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 5).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("");
        // Literals are case-sensitive: True fails at byte 1.
        QTest::newRow("capital true") << QByteArray("True", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("");
        QTest::newRow("truncated null") << QByteArray("nul", 3) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("");
        QTest::newRow("string") << QByteArray("\"abc\"", 5) << 's'
            << QString::fromUtf8("ok \"abc\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"abc\"");
        // An empty string is accepted and comes back as two quote characters.
        QTest::newRow("empty string") << QByteArray("\"\"", 2) << 's'
            << QString::fromUtf8("ok \"\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\"");
        // All eight short escapes are accepted; on output \/ becomes a plain /, and the other
        // seven are written as escapes again.
        QTest::newRow("simple escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", 18) << 's'
            << QString::fromUtf8("ok \"\\\"\\\\/\\b\\f\\n\\r\\t\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\\\"\\\\/\\b\\f\\n\\r\\t\"");
        QTest::newRow("unicode escape") << QByteArray("\"\\u0041\\u00e4\\u20AC\"", 20) << 's'
            << QString::fromUtf8("ok \"A\xc3\xa4\xe2\x82\xac\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"A\xc3\xa4\xe2\x82\xac\"");
        QTest::newRow("escaped nul") << QByteArray("\"a\\u0000b\"", 10) << 's'
            << QString::fromUtf8("ok \"a\\u0000b\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"a\\u0000b\"");
        // A high and a low surrogate escape join into one code point, written back as a single
        // four-byte UTF-8 sequence.
        QTest::newRow("surrogate pair escape") << QByteArray("\"\\ud83d\\ude00\"", 14) << 's'
            << QString::fromUtf8("ok \"\xf0\x9f\x98\x80\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\xf0\x9f\x98\x80\"");
        // A high surrogate must be followed by a low one; here the closing quote at byte 8 fails,
        // shifted to 20 (8+12) and 17 (8+9) in the wrappers.
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud800\"", 8) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 8).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 20).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).");
        QTest::newRow("lone low surrogate") << QByteArray("\"\\udc00\"", 8) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 8).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).");
        // A second escape that is not a low surrogate fails at byte 10, inside that escape.
        QTest::newRow("high surrogate then letter") << QByteArray("\"\\ud800\\u0041\"", 14) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 22).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 19).");
        // Plain text right after a high surrogate fails at byte 8, the x itself.
        QTest::newRow("high surrogate then text") << QByteArray("\"\\ud800x\"", 9) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 8).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 20).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).");
        QTest::newRow("two high surrogates") << QByteArray("\"\\ud800\\ud800\"", 14) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 22).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 19).");
        // A low surrogate first is refused at byte 3, inside the first escape, before the second
        // escape is read.
        QTest::newRow("reversed pair") << QByteArray("\"\\ude00\\ud83d\"", 14) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // Only the short escapes listed above are known; \x, \U and \' each fail at byte 3, the
        // letter after the backslash.
        QTest::newRow("unknown escape") << QByteArray("\"\\x41\"", 6) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // The closing quote at byte 6 stands where the third hex digit is required.
        QTest::newRow("short unicode escape") << QByteArray("\"\\u12\"", 6) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 6).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).");
        QTest::newRow("capital U escape") << QByteArray("\"\\U0041\"", 8) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // The g at byte 6 is not a hex digit, so the escape fails there.
        QTest::newRow("non-hex unicode escape") << QByteArray("\"\\u00g1\"", 8) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 6).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).");
        QTest::newRow("escaped apostrophe") << QByteArray("\"\\'\"", 4) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // The literal is split after \x09 because a C++ hex escape takes every following hex
        // digit, and b is one. A raw tab inside a string fails at byte 3, the tab itself.
        QTest::newRow("raw tab in string") << QByteArray("\"a\x09" "b\"", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        QTest::newRow("raw newline in string") << QByteArray("\"a\x0a" "b\"", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        QTest::newRow("raw control in string") << QByteArray("\"a\x01" "b\"", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 12).");
        // Raw DEL (0x7f) passes through unchanged, unlike the raw bytes 0x01, 0x09 and 0x0a in the
        // rows above.
        QTest::newRow("raw delete in string") << QByteArray("\"a\x7f" "b\"", 5) << 's'
            << QString::fromUtf8("ok \"a\x7f" "b\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"a\x7f" "b\"");
        // In the list wrapper the bytes read {"skipped":["abc],"id":"p"}: the quote at byte 19
        // ends the string, and the i of id at byte 20 is the error. In the field wrapper the input
        // simply ends mid-string.
        QTest::newRow("unterminated string") << QByteArray("\"abc", 4) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 20).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.");
        // Single quotes do not delimit strings; the first byte fails.
        QTest::newRow("single quotes") << QByteArray("'abc'", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 10).");
        // Valid two-, three- and four-byte sequences pass through unchanged in all three columns.
        QTest::newRow("two-byte UTF-8") << QByteArray("\"\xc3\xa4\"", 4) << 's'
            << QString::fromUtf8("ok \"\xc3\xa4\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\xc3\xa4\"");
        QTest::newRow("three-byte UTF-8") << QByteArray("\"\xe2\x82\xac\"", 5) << 's'
            << QString::fromUtf8("ok \"\xe2\x82\xac\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\xe2\x82\xac\"");
        QTest::newRow("four-byte UTF-8") << QByteArray("\"\xf0\x9f\x98\x80\"", 6) << 's'
            << QString::fromUtf8("ok \"\xf0\x9f\x98\x80\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\xf0\x9f\x98\x80\"");
        // A noncharacter that is valid UTF-8 is accepted and kept as it is.
        QTest::newRow("noncharacter UTF-8") << QByteArray("\"\xef\xbf\xbf\"", 5) << 's'
            << QString::fromUtf8("ok \"\xef\xbf\xbf\"")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("ok \"\xef\xbf\xbf\"");
        // This UTF-8 message carries no byte position and is the same in all three columns, even
        // though the wrappers move the bad byte.
        QTest::newRow("invalid byte") << QByteArray("\"a\xff\"", 4) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        // Overlong forms, directly encoded surrogates, code points above U+10FFFF, cut-off
        // sequences and lone continuation bytes all get the UTF-8 message here and below, not a
        // JSON syntax error.
        QTest::newRow("overlong slash") << QByteArray("\"\xc0\xaf\"", 4) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        QTest::newRow("overlong three-byte") << QByteArray("\"\xe0\x80\xaf\"", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        QTest::newRow("encoded surrogate") << QByteArray("\"\xed\xa0\x80\"", 5) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\"\xf4\x90\x80\x80\"", 6) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        QTest::newRow("truncated sequence") << QByteArray("\"\xe2\x82\"", 4) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        QTest::newRow("lone continuation") << QByteArray("\"\x80\"", 3) << 's'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges UTF-8.");
        // Valid UTF-8 outside a string is a syntax error at byte 1 rather than a UTF-8 error.
        QTest::newRow("UTF-8 outside string") << QByteArray("\xc3\xa4", 2) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("");
        QTest::newRow("empty array") << QByteArray("[]", 2) << '-'
            << QString::fromUtf8("ok []")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        QTest::newRow("empty object") << QByteArray("{}", 2) << '-'
            << QString::fromUtf8("ok {}")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // Nested objects and arrays come back with the same structure and no added whitespace.
        QTest::newRow("nested") << QByteArray("{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", 28) << '-'
            << QString::fromUtf8("ok {\"a\":[1,{\"b\":null}],\"c\":\"d\"}")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // Space, tab, LF and CR are accepted before, inside and after the value; the 18 bytes come
        // back as [1,2].
        QTest::newRow("whitespace") << QByteArray(" \x09\x0a\x0d[ 1 , 2 ] \x0d\x0a\x09 ", 18) << '-'
            << QString::fromUtf8("ok [1,2]")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // With a repeated key, the last value wins: {"a":1,"a":2} becomes {"a":2}.
        QTest::newRow("duplicate keys") << QByteArray("{\"a\":1,\"a\":2}", 13) << '-'
            << QString::fromUtf8("ok {\"a\":2}")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        QTest::newRow("escaped key") << QByteArray("{\"\\u0061\":1}", 12) << '-'
            << QString::fromUtf8("ok {\"a\":1}")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // The second comma at byte 4 stands where a value is required.
        QTest::newRow("double comma") << QByteArray("[1,,2]", 6) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // A comma right after [ fails at byte 2.
        QTest::newRow("leading comma") << QByteArray("[,1]", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("");
        // The ] at byte 4 follows a comma and is refused, so trailing commas are rejected.
        QTest::newRow("trailing comma array") << QByteArray("[1,]", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // In an object too, the } at byte 8 after a comma fails.
        QTest::newRow("trailing comma object") << QByteArray("{\"a\":1,}", 8) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 8).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 20).")
            << QString::fromUtf8("");
        // The space at byte 5 is skipped, and the 1 at byte 6 fails where the colon belongs.
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}", 7) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 6).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 18).")
            << QString::fromUtf8("");
        // A key must be followed by a colon; the } at byte 5 fails.
        QTest::newRow("key without value") << QByteArray("{\"a\"}", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 5).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("");
        // Object keys must be strings; the 1 at byte 2 fails, as does the bare a in the next row.
        QTest::newRow("number key") << QByteArray("{1:2}", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("");
        QTest::newRow("bare key") << QByteArray("{a:1}", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 2).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 14).")
            << QString::fromUtf8("");
        // Two values without a comma fail at the second one, byte 4.
        QTest::newRow("missing comma") << QByteArray("[1 2]", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // In the list wrapper the wrapper's own ] closes [1,2, so "id" becomes a list element and
        // the colon at byte 23 fails.
        QTest::newRow("unclosed array") << QByteArray("[1,2", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 23).")
            << QString::fromUtf8("");
        // In the list wrapper the ] at byte 19 fails because the open object needs a comma or }.
        QTest::newRow("unclosed object") << QByteArray("{\"a\":1", 6) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort endet mitten im JSON.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 19).")
            << QString::fromUtf8("");
        // The root reads [1] and reports the extra ] at byte 4 as trailing content.
        QTest::newRow("extra bracket") << QByteArray("[1]]", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("");
        // An array closed with } fails at byte 3.
        QTest::newRow("mismatched brackets") << QByteArray("[1}", 3) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("");
        // Comments are not accepted: the / at byte 4 fails inside the array.
        QTest::newRow("comment") << QByteArray("[1 /* x */]", 11) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // After [1] the space is skipped, and the / at byte 5 is reported as trailing content.
        QTest::newRow("line comment") << QByteArray("[1] // x", 8) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 5).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("");
        // Form feed is not JSON whitespace, so \x0c fails at byte 4.
        QTest::newRow("form feed space") << QByteArray("[1,\x0c" "2]", 6) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // A NUL between tokens fails at byte 4; the explicit length 7 keeps the bytes after it.
        QTest::newRow("nul byte outside") << QByteArray("[1,\x00 2]", 7) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // A leading byte-order mark is not skipped and fails at byte 1.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[1]", 6) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 1).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 13).")
            << QString::fromUtf8("");
        // An empty document gets its own message at the root, while the wrapper becomes
        // {"skipped":[],"id":"p"} and decodes.
        QTest::newRow("empty") << QByteArray("", 0) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist leer.")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // Input made only of whitespace counts as empty, the same as no bytes at all.
        QTest::newRow("only whitespace") << QByteArray("  \x0a ", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist leer.")
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // After the whitespace is skipped, the 1 at byte 4 is trailing content.
        QTest::newRow("trailing value") << QByteArray("[] 1", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // A second document right after the first is trailing content from byte 3.
        QTest::newRow("two documents") << QByteArray("{}{}", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("");
        QTest::newRow("trailing garbage") << QByteArray("[1] x", 5) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 5).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 17).")
            << QString::fromUtf8("");
        // The explicit length 4 keeps the final NUL, which is then reported as trailing content at
        // byte 4.
        QTest::newRow("trailing nul") << QByteArray("[1]\x00", 4) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 4).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 16).")
            << QString::fromUtf8("");
        // Two scalars separated by a space: the root reads 1 and rejects the 2 at byte 3.
        QTest::newRow("two scalars") << QByteArray("1 2", 3) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 3).")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist kein g\xc3\xbcltiges JSON (Fehler bei Byte 15).")
            << QString::fromUtf8("");
        // Nesting is limited to 128 levels: the wrapper adds two (the object and the list), so 126
        // arrays give 128 and decode, while 127 give 129 and fail in the skipped column.
        QTest::newRow("nested arrays 126") << nestedArrays(126) << '-'
            << QString::fromUtf8("ok " + nestedArrays(126))
            << QString::fromUtf8("ok p")
            << QString::fromUtf8("");
        // 127 arrays still decode at the root, but wrapped they reach 129 levels and fail.
        QTest::newRow("nested arrays 127") << nestedArrays(127) << '-'
            << QString::fromUtf8("ok " + nestedArrays(127))
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("");
        // 128 arrays are the deepest input the root accepts.
        QTest::newRow("nested arrays 128") << nestedArrays(128) << '-'
            << QString::fromUtf8("ok " + nestedArrays(128))
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("");
        // At 129 levels even the root refuses the input with the nesting message.
        QTest::newRow("nested arrays 129") << nestedArrays(129) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("");
        QTest::newRow("nested arrays 500") << nestedArrays(500) << '-'
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("Ung\xc3\xbcltige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.")
            << QString::fromUtf8("");
    }
    // Runs one row through three paths: the free value at atRoot, the list under an unknown key at
    // skipped, and the probe field chosen by type at typed.
    void decisions()
    {
        // Each QFETCH name and type must match an addColumn in decisions_data, or QtTest cannot
        // fetch the data.
        QFETCH(QByteArray, json);
        QFETCH(char, type);
        QFETCH(QString, atRoot);
        QFETCH(QString, skipped);
        QFETCH(QString, typed);
        // Decodes the bytes as a free JSONValue and encodes them again, so accepted rows show the
        // canonical form, e.g. the whitespace row gives [1,2].
        QCOMPARE(outcome([&] { return encode(decode<JSONValue>(json)); }), atRoot);
        // Values under keys no record knows are checked all the same.
        QCOMPARE(outcome([&] { return decode<SkipProbe>("{\"skipped\":[" + json + "],\"id\":\"p\"}").id.toUtf8(); }),
                 skipped);
        // type selects the probe whose value field receives the bytes; 'i' and 'd' run the same
        // text through different C++ types, which is why 1e5 gives 100000 under 'i'.
        switch (type) {
        case 'd':
            QCOMPARE(typedOutcome<DoubleProbe>(json), typed);
            break;
        case 'i':
            QCOMPARE(typedOutcome<IntProbe>(json), typed);
            break;
        case 'u':
            QCOMPARE(typedOutcome<UnsignedProbe>(json), typed);
            break;
        case 's':
            QCOMPARE(typedOutcome<TextProbe>(json), typed);
            break;
        default:
            // Rows of type '-' have no typed case, so they pass only when their typed column is
            // empty; any other unlisted char also lands here.
            QVERIFY(typed.isEmpty());
        }
    }
};

BREVARO_TEST_GUILESS_MAIN(TestCodecConformance)

} // namespace brevaro::json::conformance

#include "tst_codecconformance.moc"
