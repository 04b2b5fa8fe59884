/*
 * Checks JSONValue together with json::decode and json::encode. It covers decoding each JSON kind
 * and writing it back, equality and hashing, lookups that fall back on missing data, and
 * conversion to and from QVariant. Every number, whether integral or fractional, ends up as the
 * same number kind holding a double, so integer-typed constructors compare equal to doubles.
 * Object keys pass through decoding and encoding unchanged.
 */
#include "model/JSONValue.h"
#include "model/codec/Codec.h"
#include "support/TestMain.h"

#include <QTest>

// Lets JSONValue be used as a QTest column type, so addColumn and QFETCH can store and fetch it.
Q_DECLARE_METATYPE(brevaro::JSONValue)

namespace brevaro {

class TestJSONValue : public QObject
{
    Q_OBJECT

private slots:
    void decodesEachKind_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<JSONValue>("expected");
        QTest::newRow("true is boolean") << QByteArray("true") << JSONValue(true);
        QTest::newRow("false is boolean") << QByteArray("false") << JSONValue(false);
        // "1" decodes to the same kind as 1.0; integers and fractions share one number kind.
        QTest::newRow("1 is number") << QByteArray("1") << JSONValue(1.0);
        QTest::newRow("0 is number") << QByteArray("0") << JSONValue(0.0);
        QTest::newRow("fraction") << QByteArray("-2.5") << JSONValue(-2.5);
        // A quoted digit stays text and is not turned into a number.
        QTest::newRow("text holding a digit") << QByteArray("\"1\"") << JSONValue("1");
        QTest::newRow("null") << QByteArray("null") << JSONValue();
        QTest::newRow("empty array") << QByteArray("[]") << JSONValue(JSONArray{});
        QTest::newRow("empty object") << QByteArray("{}") << JSONValue(JSONObject{});
        QTest::newRow("mixed array") << QByteArray(R"([1,"a",true,null,[],{}])")
                                     << JSONValue(JSONArray{1.0, "a", true, nullptr, JSONArray{}, JSONObject{}});
        // Keys are kept exactly as written at every depth, with no snake-case or camel-case
        // conversion.
        QTest::newRow("keys verbatim at depth")
            << QByteArray(R"({"daily_sample_count":{"inner_key":[{"camelKey":1}]}})")
            << JSONValue(JSONObject{{"daily_sample_count",
                                     JSONObject{{"inner_key", JSONArray{JSONObject{{"camelKey", 1.0}}}}}}});
        // 2^53 + 1 cannot be held in a double. It lies halfway between 2^53 and 2^53 + 2, and the
        // row expects 2^53 rather than an error.
        QTest::newRow("integer beyond 2^53 keeps the nearest float")
            << QByteArray("9007199254740993") << JSONValue(9007199254740992.0);
        // Integers beyond the 64-bit range still decode, as the nearest double, instead of
        // failing.
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890")
                                        << JSONValue(123456789012345678901234567890.0);
    }
    void decodesEachKind()
    {
        QFETCH(QByteArray, json);
        QFETCH(JSONValue, expected);
        const auto value = json::decode<JSONValue>(json);
        // The kind is checked apart from ==, so a mismatch of kind, such as boolean against
        // number, fails here already.
        QCOMPARE(value.kind(), expected.kind());
        QVERIFY(value == expected);
        // What was read is written out as the same value.
        QVERIFY(json::decode<JSONValue>(json::encode(value)) == expected);
    }

    void writesEachKind_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QByteArray>("json");
        // A whole-valued double is written without a decimal part.
        QTest::newRow("3.0 as the number 3") << JSONValue(3.0) << QByteArray("3");
        QTest::newRow("fraction") << JSONValue(0.1) << QByteArray("0.1");
        QTest::newRow("boolean") << JSONValue(true) << QByteArray("true");
        QTest::newRow("null") << JSONValue() << QByteArray("null");
        QTest::newRow("text") << JSONValue("a\"b") << QByteArray("\"a\\\"b\"");
        // The object is built with daily_sample_count first, yet the output lists camelKey first,
        // so keys are written in ascending order, not insertion order.
        QTest::newRow("object keys unchanged") << JSONValue(JSONObject{{"daily_sample_count", 2.0}, {"camelKey", JSONArray{}}})
                                               << QByteArray(R"({"camelKey":[],"daily_sample_count":2})");
    }
    void writesEachKind()
    {
        QFETCH(JSONValue, value);
        QFETCH(QByteArray, json);
        QCOMPARE(json::encode(value), json);
    }

    void equalityByCaseAndPayload()
    {
        // Numbers compare by value whatever integer or floating type built them.
        QVERIFY(JSONValue(1) == JSONValue(1.0));
        QVERIFY(JSONValue(std::int64_t{2}) == JSONValue(2.0));
        QVERIFY(JSONValue(qint64{2}) == JSONValue(quint32{2}));
        // No coercion across kinds: true differs from 1.0, "1" from 1.0, null from false, and []
        // from {}.
        QVERIFY(JSONValue(true) != JSONValue(1.0));
        QVERIFY(JSONValue("1") != JSONValue(1.0));
        QVERIFY(JSONValue() != JSONValue(false));
        QVERIFY(JSONValue(JSONArray{}) != JSONValue(JSONObject{}));
        const JSONValue a(JSONObject{{"k", JSONArray{1.0, "x"}}});
        const JSONValue b(JSONObject{{"k", JSONArray{1.0, "x"}}});
        QVERIFY(a == b);
        // Equal values must hash equally so JSONValue works as a key in hashed containers.
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(a != JSONValue(JSONObject{{"k", JSONArray{1.0, "y"}}}));
        // 0.0 and -0.0 compare equal as doubles, so their hashes must agree too.
        QCOMPARE(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
    }

    void accessors()
    {
        const auto value = json::decode<JSONValue>(R"({"a":[10,"t",false],"n":null})");
        QVERIFY(value.isObject());
        QCOMPARE(value["a"][0].toNumber(), 10.0);
        QCOMPARE(value["a"][1].toString(), QStringLiteral("t"));
        // The argument is a fallback; a stored false is returned as false.
        QCOMPARE(value["a"][2].toBool(true), false);
        QVERIFY(value["n"].isNull());
        // contains tells a key holding null apart from a missing key, though both index to null.
        QVERIFY(value.contains(QStringLiteral("n")));
        QVERIFY(value["missing"].isNull());
        QVERIFY(!value.contains(QStringLiteral("missing")));
        // An index past the end also yields null instead of failing.
        QVERIFY(value["a"][7].isNull());
        // Asking an array for a string returns the given fallback.
        QCOMPARE(value["a"].toString(QStringLiteral("fallback")), QStringLiteral("fallback"));
        // Asking an object for an array yields an empty array.
        QCOMPARE(value.toArray().size(), std::size_t(0));
    }

    void variantView()
    {
        const auto value = json::decode<JSONValue>(R"({"a":[1.5,"t",true,null],"o":{"k_k":2}})");
        const QVariantMap map = value.toVariant().toMap();
        const QVariantList list = map.value(QStringLiteral("a")).toList();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0].toDouble(), 1.5);
        QCOMPARE(list[1].toString(), QStringLiteral("t"));
        // Booleans and null keep their own variant types instead of becoming numbers or invalid
        // variants.
        QCOMPARE(list[2].typeId(), QMetaType::Bool);
        QCOMPARE(list[3].typeId(), QMetaType::Nullptr);
        QCOMPARE(map.value(QStringLiteral("o")).toMap().value(QStringLiteral("k_k")).toDouble(), 2.0);
        // Converting to QVariant and back gives an equal value.
        QVERIFY(JSONValue::fromVariant(value.toVariant()) == value);
    }
};

BREVARO_TEST_APPLESS_MAIN(TestJSONValue)

} // namespace brevaro

#include "tst_jsonvalue.moc"
