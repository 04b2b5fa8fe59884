/*
 * Tests the JSON codec. It covers key conversion between camel case and snake case, and decoding
 * into described records with exact German error details and coding paths. It also covers writing,
 * string escaping, number limits, hostile input, and sharing of equal metadata maps between
 * decoded records. The records here are described with Boost.Describe, and RecordRules
 * specializations add declared keys, defaulted fields and null-when-absent fields to some of them.
 * Helpers turn each decoding into plain text, which is empty, a German detail or a sharing
 * pattern, so data-driven QTest rows can compare strings. Each test slot gets its rows from the
 * matching _data slot and keeps no state between slots.
 */
#include "model/codec/Codec.h"
#include "model/codec/KeyConversion.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <limits>

// Small records that exercise every rule of the codec on their own.
namespace brevaro::json::codectest {

// Element of Devices lists. The decoding rows break one field of the second element, so the
// expected paths read "devices.Index 1." followed by the field's declared name.
struct Device
{
    QString deviceId;
    QString name;
    bool isMaster = false;
    // Read only from an ISO 8601 text with a zone. The rows reject a date alone, a time without
    // zone and a number, but accept a fraction such as ".5Z".
    Timestamp lastSeenAt{};
    friend bool operator==(const Device &, const Device &) = default;
};
BOOST_DESCRIBE_STRUCT(Device, (), (deviceId, name, isMaster, lastSeenAt))

struct Devices
{
    std::vector<Device> devices;
    // A missing key and an explicit null both read as empty.
    std::optional<QString> currentDeviceId;
    friend bool operator==(const Devices &, const Devices &) = default;
};
BOOST_DESCRIBE_STRUCT(Devices, (), (devices, currentDeviceId))

struct Sample
{
    QString queueId;
    double value = 0;
    std::optional<QString> textValue;
    // Object keys are kept verbatim in both directions, and a key repeated in the input keeps only
    // its last value.
    std::optional<JSONObject> metadata;
    // Written in whole seconds: the 123456 microseconds added in writing() do not appear in the
    // output.
    std::optional<Timestamp> endAt;
    friend bool operator==(const Sample &, const Sample &) = default;
};
BOOST_DESCRIBE_STRUCT(Sample, (), (queueId, value, textValue, metadata, endAt))

// Missing lists read as empty, missing flags as false; the last key is declared as it stands.
struct Envelope
{
    // Named in defaultedFields, so missing or null gives an empty list, yet each element of a
    // present list is still checked (groups.Index 0.name).
    std::vector<Device> groups;
    bool enabled = false;
    bool allowCreation = false;
    // A null in the input leaves this initializer in place instead of clearing it, as
    // decodedValues checks with {"note":null}.
    std::optional<QString> note = QStringLiteral("default");
};
BOOST_DESCRIBE_STRUCT(Envelope, (), (groups, enabled, allowCreation, note))

struct FriendChallenge
{
    QString title;
    Timestamp startsAt{};
    std::vector<QString> friendIDs;
};
BOOST_DESCRIBE_STRUCT(FriendChallenge, (), (title, startsAt, friendIDs))

struct Note
{
    QString id;
    std::optional<QString> note;
    std::optional<QString> other;
};
BOOST_DESCRIBE_STRUCT(Note, (), (id, note, other))

struct Credential
{
    QString rawId;
    QString clientDataJSON;
    std::optional<QString> authenticatorAttachment;
};
BOOST_DESCRIBE_STRUCT(Credential, (), (rawId, clientDataJSON, authenticatorAttachment))

struct Numbers
{
    // Integer fields accept whole numbers written as 1e3 or 7.0, but reject fractions and values
    // outside the field type's range, such as 3000000000 here.
    int small = 0;
    qint64 big = 0;
    // Unsigned, so -1 is rejected with the same range detail as an overflow.
    quint32 count = 0;
    // Takes integers far wider than 64 bits as long as they fit a double; 1e400 already fails
    // while parsing, at the root.
    double real = 0;
};
BOOST_DESCRIBE_STRUCT(Numbers, (), (small, big, count, real))

struct Everything
{
    // Together these members cover every kind of value the codec handles, for roundTrip,
    // mapKeysVerbatim, variantView and the non-finite checks.
    QString userId;
    bool flag = false;
    qint64 rank = 0;
    double ratio = 0;
    Timestamp createdAt{};
    // Free JSON whose object keys are never converted, so inner_key stays as written.
    JSONValue any;
    std::optional<Device> device;
    std::vector<Sample> samples;
    QList<QString> tags;
    // Map keys are taken as they stand: magnesium_mg and vitaminB12 both read back and are written
    // unchanged.
    std::map<QString, double> micronutrients;
    // Null elements become std::nullopt, while an empty string stays a present value.
    std::vector<std::optional<QString>> gaps;
    std::vector<bool> flags;
    friend bool operator==(const Everything &, const Everything &) = default;
};
BOOST_DESCRIBE_STRUCT(Everything, (),
                      (userId, flag, rank, ratio, createdAt, any, device, samples, tags, micronutrients, gaps, flags))

struct Named
{
    // Two capitals in a row: device_id, deviceId, device_i_d and deviceID all reach this field.
    QString deviceID;
    QString displayName;
};
BOOST_DESCRIBE_STRUCT(Named, (), (deviceID, displayName))

// One record per spelling of a field name, each with the one field.
#define BREVARO_ONE_FIELD_RECORD(field)                                                                                \
    struct field##Field                                                                                                \
    {                                                                                                                  \
        QString field;                                                                                                 \
    };                                                                                                                 \
    BOOST_DESCRIBE_STRUCT(field##Field, (), (field))
BREVARO_ONE_FIELD_RECORD(userId)
BREVARO_ONE_FIELD_RECORD(deviceID)
BREVARO_ONE_FIELD_RECORD(masterDeviceID)
BREVARO_ONE_FIELD_RECORD(acknowledgedQueueIDs)
BREVARO_ONE_FIELD_RECORD(sourceID)
BREVARO_ONE_FIELD_RECORD(bundleID)
BREVARO_ONE_FIELD_RECORD(accountID)
BREVARO_ONE_FIELD_RECORD(friendIDs)
BREVARO_ONE_FIELD_RECORD(clientDataJSON)
BREVARO_ONE_FIELD_RECORD(avatarURL)
BREVARO_ONE_FIELD_RECORD(imageURLs)
BREVARO_ONE_FIELD_RECORD(myURLValue)
BREVARO_ONE_FIELD_RECORD(vitaminB12)
BREVARO_ONE_FIELD_RECORD(workoutCount30Days)
#undef BREVARO_ONE_FIELD_RECORD

struct Deep
{
    // Takes any JSON, so hostileInput meets the parser's own limits instead of a type mismatch.
    JSONValue value;
};
BOOST_DESCRIBE_STRUCT(Deep, (), (value))

// Samples whose metadata repeats; the free-form extras are a map of another type.
struct Tagged
{
    QString id;
    // Equal map texts may be read into one shared tree; sharingOf observes this through
    // sharesWith.
    SharedMap<QString, QString> metadata;
    // A map of another value type. The "other map type between" row reads it between two metadata
    // maps.
    std::optional<SharedMap<QString, JSONValue>> extras;
    friend bool operator==(const Tagged &, const Tagged &) = default;
};
BOOST_DESCRIBE_STRUCT(Tagged, (), (id, metadata, extras))

struct Batch
{
    // Read before items, so the deep-map rows can place equal text at two different depths.
    std::optional<SharedMap<QString, JSONValue>> extras;
    std::vector<Tagged> items;
    friend bool operator==(const Batch &, const Batch &) = default;
};
BOOST_DESCRIBE_STRUCT(Batch, (), (extras, items))

} // namespace brevaro::json::codectest

// Rules the codec reads for Envelope. allowCreation is declared under its own name, and all four
// fields fall back to their initializers when missing or null.
template <>
struct brevaro::json::RecordRules<brevaro::json::codectest::Envelope>
{
    // Field name, then key. Since the key holds no "_", snake-case writing still gives
    // allow_creation, and reading compares the converted JSON key with it, so both spellings are
    // accepted.
    static constexpr std::array declaredKeys{DeclaredKey{"allowCreation", "allowCreation"}};
    static constexpr std::array defaultedFields{std::string_view{"groups"}, std::string_view{"enabled"},
                                                std::string_view{"allowCreation"}, std::string_view{"note"}};
};

template <>
struct brevaro::json::RecordRules<brevaro::json::codectest::FriendChallenge>
{
    // Keys holding "_" are written as they stand, replacing what snake-case writing makes of the
    // field names (friend_i_ds for friendIDs).
    static constexpr std::array declaredKeys{DeclaredKey{"startsAt", "starts_at"}, DeclaredKey{"friendIDs", "friend_ids"}};
};

template <>
struct brevaro::json::RecordRules<brevaro::json::codectest::Note>
{
    // Only note is written as null when empty; the equally optional other is left out.
    static constexpr std::array nullWhenAbsent{std::string_view{"note"}};
};

namespace brevaro::json::codectest {

namespace {

// Midnight of a fixed day on the system clock, written as T00:00:00Z. Adding offsets such as 6h +
// 30min gives the other timestamps in these tests.
constexpr std::chrono::sys_days may1 = std::chrono::sys_days{2024y / std::chrono::May / 1};

// "" when the text decodes, otherwise the German detail.
template <class T>
QString detailOf(QByteArrayView json, KeyStyle style = KeyStyle::snakeCase)
{
    // Decodes only for a possible exception and discards the value. Only DecodingError is caught,
    // so any other exception fails the test slot itself.
    try {
        (void)decode<T>(json, style);
        return {};
    } catch (const DecodingError &error) {
        return describeDecodingError(error);
    }
}

using DetailFunction = QString (*)(QByteArrayView);

// What a record of one text field written with `value` reads back, and what it reads from `json`;
// the German detail where it reads nothing.
using SpellingFunctions = std::pair<QString (*)(const QString &), QString (*)(QByteArrayView)>;

// Decodes in snake-case style and returns the one text field. A failure such as "Feld userId
// fehlt" comes back as its detail, so a mismatch shows which key went wrong.
template <class Record, QString Record::*field>
QString readField(QByteArrayView json)
{
    try {
        return decode<Record>(json).*field;
    } catch (const DecodingError &error) {
        return describeDecodingError(error);
    }
}

// The first function writes a record holding value and reads it back, so encode and decode must
// agree on the key. The second reads raw JSON so rows can try other spellings. Both lambdas
// capture nothing, which lets them convert to plain function pointers.
template <class Record, QString Record::*field>
SpellingFunctions spelling()
{
    return {[](const QString &value) {
                Record written;
                written.*field = value;
                return readField<Record, field>(encode(written));
            },
            &readField<Record, field>};
}

// Lets sharingOf walk the items of a plain list or of a Batch alike.
const std::vector<Tagged> &itemsOf(const std::vector<Tagged> &items) { return items; }
const std::vector<Tagged> &itemsOf(const Batch &batch) { return batch.items; }

// "ok" and a letter per metadata map, equal letters for maps sharing one tree; or the German
// detail of the failure. What the stream path reads must be what the DOM path reads.
template <class T>
QString sharingOf(QByteArrayView json)
{
    // Default-constructed so it can be assigned inside the try. A stream failure returns its
    // detail before the DOM path runs at all.
    T value;
    try {
        value = decode<T>(json);
    } catch (const DecodingError &error) {
        return describeDecodingError(error);
    }
    T onDom;
    try {
        // Reads the same text through the second decoder. Any disagreement in outcome or value
        // becomes a text that matches no row, so each passing row holds for both paths.
        onDom = detail::decodeWithDom<T>(json, KeyStyle::snakeCase);
    } catch (const DecodingError &) {
        return QStringLiteral("read, but the DOM path fails");
    }
    if (!(value == onDom))
        return QStringLiteral("read otherwise than on the DOM");
    const std::vector<Tagged> &items = itemsOf(value);
    QString letters = QStringLiteral("ok ");
    const qsizetype start = letters.size();
    char16_t next = u'A';
    // Item i takes the letter of the first earlier item whose map shares with it, or else the next
    // new letter. For the pattern "ok ABB", item 1 finds no partner and takes B, and item 2 finds
    // item 1 and copies its B.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t first = 0;
        while (first < i && !items[first].metadata.sharesWith(items[i].metadata))
            ++first;
        // Each item appends exactly one letter, so the letter of item first sits at start + first.
        letters += first < i ? letters[start + static_cast<qsizetype>(first)] : QChar(next++);
    }
    return letters;
}

// A list of samples, one per metadata text.
QByteArray taggedWith(std::initializer_list<QByteArray> metadata)
{
    // Builds [{"id":"0","metadata":M0},{"id":"1","metadata":M1},...]. The maps are pasted
    // unchanged, so their whitespace, key order and broken text reach the decoder exactly as
    // given.
    QByteArray json = "[";
    int id = 0;
    for (const QByteArray &map : metadata) {
        if (id > 0)
            json += ',';
        json += "{\"id\":\"" + QByteArray::number(id++) + "\",\"metadata\":" + map + "}";
    }
    return json + "]";
}

// A device with every field present in snake-case keys. devicesWith puts it first, so the row's
// own device always sits at index 1.
const QByteArray deviceJson = R"({"device_id":"d1","name":"Phone","is_master":true,"last_seen_at":"2024-05-01T06:30:00Z"})";

QByteArray devicesWith(const QByteArray &secondDevice)
{
    return "{\"devices\":[" + deviceJson + "," + secondDevice + "]}";
}

} // namespace

} // namespace brevaro::json::codectest

// Registers the function-pointer types so QTest data columns can hold them.
Q_DECLARE_METATYPE(brevaro::json::codectest::DetailFunction)
Q_DECLARE_METATYPE(brevaro::json::codectest::SpellingFunctions)

namespace brevaro::json::codectest {

// Has no data members, so the test slots share no state; each _data slot only feeds the slot of
// the same name.
class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect a capital run to split before its last capital when lowercase follows.
    // friendIDs gives friend_i_ds and myURLValue gives my_url_value, while deviceID, ending in the
    // run, gives device_id. Digits never start a word (vitamin_b12, a1b2_c), and existing
    // underscores stay.
    void snakeCaseWriting_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("wire");
        const QList<std::pair<const char *, const char *>> rows = {
            {"userId", "user_id"},           {"startAt", "start_at"},
            {"deviceID", "device_id"},       {"friendIDs", "friend_i_ds"},
            {"myURLValue", "my_url_value"},  {"vitaminB12", "vitamin_b12"},
            {"friend_ids", "friend_ids"},    {"id", "id"},
            {"clientDataJSON", "client_data_json"}, {"isCurrentUser", "is_current_user"},
            {"aBcDe", "a_bc_de"},            {"a1b2C", "a1b2_c"},
            {"_privateKey", "_private_key"}, {"x", "x"},
            {"", ""},
        };
        // Each row is named by its key, including the empty key.
        for (const auto &[key, wire] : rows)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromLatin1(wire);
    }
    void snakeCaseWriting()
    {
        QFETCH(QString, key);
        QFETCH(QString, wire);
        // toSnakeCase works on std::string, so the key goes through toStdString and back.
        QCOMPARE(QString::fromStdString(toSnakeCase(key.toStdString())), wire);
    }

    // The rows expect a key without "_" to pass unchanged, and otherwise lowercased parts with
    // each later part's first letter raised: USER_ID gives userId and device_i_d gives deviceID.
    // Leading and trailing underscores stay, a__b collapses to aB, and 1st_place gives 1stPlace.
    void snakeCaseReading_data()
    {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("key");
        const QList<std::pair<const char *, const char *>> rows = {
            {"user_id", "userId"},           {"vitamin_b12", "vitaminB12"},
            {"device_id", "deviceId"},       {"friend_ids", "friendIds"},
            {"allow_creation", "allowCreation"}, {"displayName", "displayName"},
            {"magnesium_mg", "magnesiumMg"}, {"_id", "_id"},
            {"__user_id__", "__userId__"},   {"USER_ID", "userId"},
            {"user_ID_x", "userIdX"},        {"a__b", "aB"},
            {"device_i_d", "deviceID"},      {"_", "_"},
            {"1st_place", "1stPlace"},       {"", ""},
        };
        for (const auto &[wire, key] : rows)
            QTest::newRow(wire) << QString::fromLatin1(wire) << QString::fromLatin1(key);
    }
    void snakeCaseReading()
    {
        QFETCH(QString, wire);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(fromSnakeCase(wire.toStdString())), key);
    }

    // Decodes in the default snake-case style; Named has no RecordRules, so only converted names
    // are matched.
    void keysMatchedAfterConversion()
    {
        // Both spellings reach a plain camel-case field.
        QCOMPARE(decode<Named>(R"({"deviceID":"a","display_name":"x"})").displayName, QStringLiteral("x"));
        QCOMPARE(decode<Named>(R"({"deviceID":"a","displayName":"y"})").displayName, QStringLiteral("y"));
        // A field with two capitals in a row reads its written key back, and its own spelling.
        QCOMPARE(decode<Named>(R"({"device_id":"a","display_name":"x"})").deviceID, QStringLiteral("a"));
        // deviceId is the camel-case reading of the written key device_id.
        QCOMPARE(decode<Named>(R"({"deviceId":"a","display_name":"x"})").deviceID, QStringLiteral("a"));
        // device_i_d converts straight back to the field name deviceID.
        QCOMPARE(decode<Named>(R"({"device_i_d":"a","display_name":"x"})").deviceID, QStringLiteral("a"));
        // Declared keys holding "_" are written as they stand and read back.
        const FriendChallenge challenge{QStringLiteral("Lauf"), Timestamp{may1}, {QStringLiteral("f1")}};
        // title has no capitals and is written unchanged; the timestamp is written in whole
        // seconds with Z.
        QCOMPARE(encode(challenge), QByteArray(R"({"title":"Lauf","starts_at":"2024-05-01T00:00:00Z","friend_ids":["f1"]})"));
        const FriendChallenge read = decode<FriendChallenge>(encode(challenge));
        QCOMPARE(read.startsAt, challenge.startsAt);
        QCOMPARE(read.friendIDs, challenge.friendIDs);
        // A declared key is compared with the converted JSON key as it stands.
        QVERIFY(decode<Envelope>(R"({"allow_creation":true})").allowCreation);
        QVERIFY(decode<Envelope>(R"({"allowCreation":true})").allowCreation);
        // Every defaulted field is written after an empty decode, including note's initializer,
        // and allowCreation is converted to allow_creation.
        QCOMPARE(encode(decode<Envelope>("{}")), QByteArray(R"({"groups":[],"enabled":false,"allow_creation":false,"note":"default"})"));
        // Unknown keys are ignored; the first key matching a field wins.
        QCOMPARE(decode<Named>(R"({"deviceID":"a","displayName":"first","display_name":"second","x":{}})").displayName,
                 QStringLiteral("first"));
        // The same key twice: the last one counts, in records and in maps alike.
        QCOMPARE(decode<Named>(R"({"deviceID":"a","displayName":"one","displayName":"two"})").displayName,
                 QStringLiteral("two"));
        // An earlier value of the wrong type is replaced by the later duplicate instead of
        // failing.
        QCOMPARE(decode<Named>(R"({"deviceID":"a","displayName":1,"displayName":"two"})").displayName,
                 QStringLiteral("two"));
        const auto sample = decode<Sample>(R"({"queue_id":"q","value":1,"metadata":{"k":"x","k":2}})");
        // Inside a JSON object map, the repeated k keeps only its last value, 2.
        QCOMPARE(sample.metadata, std::optional<JSONObject>(JSONObject{{QStringLiteral("k"), 2}}));
    }

    // Every field reads back what writing made of its name, whatever capitals it holds (the names
    // of the app's and the demo server's records among them); the field name itself and its
    // camel-case reading are accepted too.
    void writtenKeysReadBack_data()
    {
        QTest::addColumn<SpellingFunctions>("functions");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("camel");
        // The row name doubles as the field name, so both come from the first argument.
        const auto row = [](const char *name, const char *wire, const char *camel, SpellingFunctions functions) {
            QTest::newRow(name) << functions << QByteArray(wire) << QByteArray(name) << QByteArray(camel);
        };
        row("userId", "user_id", "userId", spelling<userIdField, &userIdField::userId>());
        row("deviceID", "device_id", "deviceId", spelling<deviceIDField, &deviceIDField::deviceID>());
        row("masterDeviceID", "master_device_id", "masterDeviceId",
            spelling<masterDeviceIDField, &masterDeviceIDField::masterDeviceID>());
        row("acknowledgedQueueIDs", "acknowledged_queue_i_ds", "acknowledgedQueueIDs",
            spelling<acknowledgedQueueIDsField, &acknowledgedQueueIDsField::acknowledgedQueueIDs>());
        row("sourceID", "source_id", "sourceId", spelling<sourceIDField, &sourceIDField::sourceID>());
        row("bundleID", "bundle_id", "bundleId", spelling<bundleIDField, &bundleIDField::bundleID>());
        row("accountID", "account_id", "accountId", spelling<accountIDField, &accountIDField::accountID>());
        row("friendIDs", "friend_i_ds", "friendIDs", spelling<friendIDsField, &friendIDsField::friendIDs>());
        row("clientDataJSON", "client_data_json", "clientDataJson",
            spelling<clientDataJSONField, &clientDataJSONField::clientDataJSON>());
        row("avatarURL", "avatar_url", "avatarUrl", spelling<avatarURLField, &avatarURLField::avatarURL>());
        // In imageURLs the run URL is followed by a lowercase s, so the split comes before L,
        // giving image_ur_ls. Its camel reading imageUrLs differs from the field name, and both
        // must be accepted.
        row("imageURLs", "image_ur_ls", "imageUrLs", spelling<imageURLsField, &imageURLsField::imageURLs>());
        row("myURLValue", "my_url_value", "myUrlValue", spelling<myURLValueField, &myURLValueField::myURLValue>());
        row("vitaminB12", "vitamin_b12", "vitaminB12", spelling<vitaminB12Field, &vitaminB12Field::vitaminB12>());
        row("workoutCount30Days", "workout_count30_days", "workoutCount30Days",
            spelling<workoutCount30DaysField, &workoutCount30DaysField::workoutCount30Days>());
    }
    void writtenKeysReadBack()
    {
        QFETCH(SpellingFunctions, functions);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, camel);
        // Checks the wire column against what writing makes of the name, so a mistyped row cannot
        // pass on its own.
        QCOMPARE(QByteArray::fromStdString(toSnakeCase(name.toStdString())), wire);
        // Round trip through the record's own written key.
        QCOMPARE(functions.first(QStringLiteral("wert")), QStringLiteral("wert"));
        // All three spellings must reach the same field.
        for (const QByteArray &key : {wire, name, camel})
            QCOMPARE(functions.second("{\"" + key + "\":\"wert\"}"), QStringLiteral("wert"));
    }

    void decodingRules_data()
    {
        QTest::addColumn<DetailFunction>("decodeDetail");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("detail"); // empty: decodes
        // Each lambda fixes one decoded type and converts to DetailFunction because it captures
        // nothing.
        const DetailFunction devices = [](QByteArrayView json) { return detailOf<Devices>(json); };
        const DetailFunction sample = [](QByteArrayView json) { return detailOf<Sample>(json); };
        const DetailFunction envelope = [](QByteArrayView json) { return detailOf<Envelope>(json); };
        const DetailFunction numbers = [](QByteArrayView json) { return detailOf<Numbers>(json); };
        const DetailFunction list = [](QByteArrayView json) { return detailOf<EmptyArrayIfNull<Device>>(json); };
        const DetailFunction optionalDevice = [](QByteArrayView json) { return detailOf<std::optional<Device>>(json); };
        const DetailFunction plainList = [](QByteArrayView json) { return detailOf<std::vector<Device>>(json); };

        // Two full devices; an empty detail means the text decodes.
        QTest::newRow("all present") << devices << devicesWith(deviceJson) << QString();
        QTest::newRow("optional missing") << devices << QByteArray(R"({"devices":[]})") << QString();
        QTest::newRow("optional null") << devices << QByteArray(R"({"devices":[],"current_device_id":null})") << QString();
        // A missing key gives "Feld ... fehlt", a null gives "Wert ... fehlt", and a wrong JSON
        // type gives "Falscher Datentyp bei ...".
        QTest::newRow("required list missing") << devices << QByteArray(R"({"current_device_id":"x"})")
                                               << QStringLiteral("Feld devices fehlt");
        QTest::newRow("required list null") << devices << QByteArray(R"({"devices":null})")
                                            << QStringLiteral("Wert devices fehlt");
        QTest::newRow("list of wrong type") << devices << QByteArray(R"({"devices":{}})")
                                            << QStringLiteral("Falscher Datentyp bei devices");
        // The path names the list, then "Index 1", then the field by its declared name isMaster
        // rather than the wire key.
        QTest::newRow("key missing in element")
            << devices << devicesWith(R"({"device_id":"d2","name":"W","last_seen_at":"2024-05-01T06:30:00Z"})")
            << QStringLiteral("Feld devices.Index 1.isMaster fehlt");
        QTest::newRow("null in element")
            << devices << devicesWith(R"({"device_id":"d2","name":null,"is_master":true,"last_seen_at":"2024-05-01T06:30:00Z"})")
            << QStringLiteral("Wert devices.Index 1.name fehlt");
        // A value of the right JSON type that does not parse gives "Ungültige Daten bei" plus the
        // path and the parser's own description.
        QTest::newRow("bad date in element")
            << devices << devicesWith(R"({"device_id":"d2","name":"W","is_master":true,"last_seen_at":"2024-05-01"})")
            << QStringLiteral("Ungültige Daten bei devices.Index 1.lastSeenAt: Ungültiges ISO-8601-Datum: 2024-05-01");
        QTest::newRow("date without zone")
            << devices << devicesWith(R"({"device_id":"d2","name":"W","is_master":true,"last_seen_at":"2024-05-01T06:30:00"})")
            << QStringLiteral("Ungültige Daten bei devices.Index 1.lastSeenAt: Ungültiges ISO-8601-Datum: 2024-05-01T06:30:00");
        QTest::newRow("date as number")
            << devices << devicesWith(R"({"device_id":"d2","name":"W","is_master":true,"last_seen_at":1714545000})")
            << QStringLiteral("Falscher Datentyp bei devices.Index 1.lastSeenAt");
        QTest::newRow("number for boolean")
            << devices << devicesWith(R"({"device_id":"d2","name":"W","is_master":1,"last_seen_at":"2024-05-01T06:30:00Z"})")
            << QStringLiteral("Falscher Datentyp bei devices.Index 1.isMaster");
        // An empty coding path is written as "Antwortwurzel".
        QTest::newRow("record from null") << devices << QByteArray("null") << QStringLiteral("Wert Antwortwurzel fehlt");
        QTest::newRow("record from list") << devices << QByteArray("[]") << QStringLiteral("Falscher Datentyp bei Antwortwurzel");
        // Byte positions count from 1: "<" is byte 1.
        QTest::newRow("not JSON") << devices << QByteArray("<html>")
                                  << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist kein gültiges JSON (Fehler bei Byte 1).");
        QTest::newRow("empty body") << devices << QByteArray("")
                                    << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist leer.");
        // {"devices":[]} is 14 bytes and the space is byte 15, so x starts at byte 16.
        QTest::newRow("trailing garbage") << devices << QByteArray(R"({"devices":[]} x)")
                                          << QStringLiteral("Ungültige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 16).");

        QTest::newRow("optional fields missing") << sample << QByteArray(R"({"queue_id":"q","value":1})") << QString();
        QTest::newRow("optional fields null")
            << sample << QByteArray(R"({"queue_id":"q","value":1,"text_value":null,"metadata":null,"end_at":null})") << QString();
        QTest::newRow("optional of wrong type") << sample << QByteArray(R"({"queue_id":"q","value":1,"text_value":3})")
                                                << QStringLiteral("Falscher Datentyp bei textValue");
        QTest::newRow("map value of wrong type") << sample << QByteArray(R"({"queue_id":"q","value":1,"metadata":[]})")
                                                 << QStringLiteral("Falscher Datentyp bei metadata");

        QTest::newRow("defaults when missing") << envelope << QByteArray("{}") << QString();
        QTest::newRow("defaults when null")
            << envelope << QByteArray(R"({"groups":null,"enabled":null,"allow_creation":null})") << QString();
        QTest::newRow("defaulted of wrong type") << envelope << QByteArray(R"({"enabled":"true"})")
                                                 << QStringLiteral("Falscher Datentyp bei enabled");
        QTest::newRow("defaulted list element fails")
            << envelope << QByteArray(R"({"groups":[{"device_id":"x"}]})") << QStringLiteral("Feld groups.Index 0.name fehlt");

        // 1e3 reads as 1000 and 7.0 as 7 in integer fields, and 2 goes into the double.
        QTest::newRow("integral numbers") << numbers << QByteArray(R"({"small":-5,"big":1e3,"count":7.0,"real":2})") << QString();
        QTest::newRow("fraction into integer") << numbers << QByteArray(R"({"small":1.5,"big":0,"count":0,"real":0})")
                                               << QStringLiteral("Ungültige Daten bei small: Die Zahl 1.5 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        QTest::newRow("int out of range") << numbers << QByteArray(R"({"small":3000000000,"big":0,"count":0,"real":0})")
                                          << QStringLiteral("Ungültige Daten bei small: Die Zahl 3000000000 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        QTest::newRow("negative into unsigned") << numbers << QByteArray(R"({"small":0,"big":0,"count":-1,"real":0})")
                                                << QStringLiteral("Ungültige Daten bei count: Die Zahl -1 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        QTest::newRow("beyond 64 bits") << numbers << QByteArray(R"({"small":0,"big":18446744073709551615,"count":0,"real":0})")
                                        << QStringLiteral("Ungültige Daten bei big: Die Zahl 18446744073709551615 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        // A huge float is shown in exponent form as 1e+30 in the detail.
        QTest::newRow("huge float into integer") << numbers << QByteArray(R"({"small":0,"big":1e30,"count":0,"real":0})")
                                                 << QStringLiteral("Ungültige Daten bei big: Die Zahl 1e+30 passt nicht in den ganzzahligen Wertebereich des Feldes.");
        QTest::newRow("huge number into double") << numbers << QByteArray(R"({"small":0,"big":0,"count":0,"real":123456789012345678901234567890})")
                                                 << QString();
        // 1e400 overflows a double during parsing, so the path is the root rather than real.
        QTest::newRow("number beyond double")
            << numbers << QByteArray(R"({"small":0,"big":0,"count":0,"real":1e400})")
            << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort enthält eine zu große Zahl.");
        QTest::newRow("text for number") << numbers << QByteArray(R"({"small":"1","big":0,"count":0,"real":0})")
                                         << QStringLiteral("Falscher Datentyp bei small");

        // EmptyArrayIfNull reads null as an empty list; the plain std::vector row below rejects
        // the same input.
        QTest::newRow("list null is empty") << list << QByteArray("null") << QString();
        QTest::newRow("list empty") << list << QByteArray("[]") << QString();
        QTest::newRow("list elements") << list << QByteArray("[" + deviceJson + "]") << QString();
        QTest::newRow("list from object") << list << QByteArray("{}") << QStringLiteral("Falscher Datentyp bei Antwortwurzel");
        QTest::newRow("list from number") << list << QByteArray("1") << QStringLiteral("Falscher Datentyp bei Antwortwurzel");
        QTest::newRow("list from text") << list << QByteArray("\"x\"") << QStringLiteral("Falscher Datentyp bei Antwortwurzel");
        // With the list at the root, the element path starts at "Index 0".
        QTest::newRow("list element fails") << list << QByteArray("[{}]") << QStringLiteral("Feld Index 0.deviceId fehlt");
        QTest::newRow("plain list from null") << plainList << QByteArray("null") << QStringLiteral("Wert Antwortwurzel fehlt");

        const DetailFunction sharedMap = [](QByteArrayView json) { return detailOf<SharedMap<QString, QString>>(json); };
        // Whitespace around a root map is allowed.
        QTest::newRow("shared map at the root") << sharedMap << QByteArray(R"( {"k":"v"} )") << QString();
        QTest::newRow("shared map, trailing garbage")
            << sharedMap << QByteArray(R"({"k":"v"} x)")
            << QStringLiteral("Ungültige Daten bei Antwortwurzel: Nach dem JSON folgen weitere Zeichen (ab Byte 11).");

        // An optional at the root takes null as empty, but an empty body still fails as empty.
        QTest::newRow("optional top-level null") << optionalDevice << QByteArray("null") << QString();
        QTest::newRow("optional top-level empty body") << optionalDevice << QByteArray("")
                                                       << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist leer.");
        QTest::newRow("optional top-level missing key") << optionalDevice << QByteArray("{}")
                                                        << QStringLiteral("Feld deviceId fehlt");
    }
    void decodingRules()
    {
        QFETCH(DetailFunction, decodeDetail);
        QFETCH(QByteArray, json);
        QFETCH(QString, detail);
        QCOMPARE(decodeDetail(json), detail);
    }

    void sharedMaps_data()
    {
        QTest::addColumn<DetailFunction>("read");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome");
        const DetailFunction list = [](QByteArrayView json) { return sharingOf<std::vector<Tagged>>(json); };
        const DetailFunction batch = [](QByteArrayView json) { return sharingOf<Batch>(json); };
        const QByteArray km = R"({"k":"v","m":"w"})";

        // Three identical texts: the second and third share the first one's tree.
        QTest::newRow("equal maps share one tree") << list << taggedWith({km, km, km}) << QStringLiteral("ok AAA");
        // Only the most recent map is compared. The third equals the first but follows a different
        // second, so it gets a new tree.
        QTest::newRow("only the last map counts")
            << list << taggedWith({km, R"({"k":"v","m":"x"})", km}) << QStringLiteral("ok ABC");
        // All the empty maps share, whatever spaces they hold.
        QTest::newRow("empty maps") << list << taggedWith({"{}", "{ }", "{ }"}) << QStringLiteral("ok AAA");
        // Comparison is on the raw text: the two spaced copies share with each other but not with
        // the compact first.
        QTest::newRow("other white space")
            << list << taggedWith({km, R"({ "k": "v", "m": "w" })", R"({ "k": "v", "m": "w" })"}) << QStringLiteral("ok ABB");
        // The same content in another key order or another escaping is not shared.
        QTest::newRow("other key order") << list << taggedWith({km, R"({"m":"w","k":"v"})"}) << QStringLiteral("ok AB");
        QTest::newRow("escaped equal text") << list << taggedWith({km, R"({"k":"\u0076","m":"w"})"}) << QStringLiteral("ok AB");
        // A matching prefix does not skip checking the rest, so the extra number still fails at
        // its own path.
        QTest::newRow("equal start, then a number")
            << list << taggedWith({km, R"({"k":"v","m":"w","n":1})"}) << QStringLiteral("Falscher Datentyp bei Index 1.metadata.n");
        QTest::newRow("equal start, then null")
            << list << taggedWith({km, R"({"k":"v","m":"w","n":null})"}) << QStringLiteral("Wert Index 1.metadata.n fehlt");
        // The duplicate k makes the content differ from the first map, and no sharing happens.
        QTest::newRow("equal start, then a repeated key")
            << list << taggedWith({km, R"({"k":"v","m":"w","k":"x"})"}) << QStringLiteral("ok AB");
        // Truncated text fails as invalid JSON instead of being taken as a copy of the earlier
        // map.
        QTest::newRow("equal start, unfinished")
            << list << taggedWith({km, R"({"k":"v","m":"w")"})
            << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist kein gültiges JSON (Fehler bei Byte 80).");
        QTest::newRow("equal text, then garbage")
            << list << taggedWith({km, km + "}"})
            << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist kein gültiges JSON (Fehler bei Byte 81).");
        // Equal text inside a list is a type error for the map field, not a shared map.
        QTest::newRow("equal text in a list") << list << taggedWith({km, "[" + km + "]"})
                                              << QStringLiteral("Falscher Datentyp bei Index 1.metadata");
        // Equal text read as a map of another type in between.
        QTest::newRow("other map type between")
            << list << QByteArray(R"([{"id":"0","metadata":{"k":"v"},"extras":{"k":"v"}},
                                     {"id":"1","extras":{"k":"v"},"metadata":{"k":"v"}}])")
            << QStringLiteral("ok AB");
        // Equal text deeper down: its nesting counts from there.
        const QByteArray deepMap = "{\"a\":" + QByteArray(126, '[') + QByteArray(126, ']') + "}";
        // Directly under Batch this nesting is accepted. With no items the outcome is "ok " with
        // no letters.
        QTest::newRow("deep map at its depth") << batch << "{\"extras\":" + deepMap + ",\"items\":[]}"
                                               << QStringLiteral("ok ");
        // The same text inside an item's extras sits deeper and exceeds the nesting limit. Meeting
        // equal text earlier does not exempt it from the depth check.
        QTest::newRow("equal deep map deeper down")
            << batch << "{\"extras\":" + deepMap + ",\"items\":[{\"extras\":" + deepMap + ",\"id\":\"0\",\"metadata\":{}}]}"
            << QStringLiteral("Ungültige Daten bei Antwortwurzel: Die Antwort ist zu tief verschachtelt.");
    }
    void sharedMaps()
    {
        QFETCH(DetailFunction, read);
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        QCOMPARE(read(json), outcome);
    }

    void decodedValues()
    {
        const auto devices = decode<Devices>(devicesWith(deviceJson));
        QCOMPARE(devices.devices.size(), std::size_t(2));
        QCOMPARE(devices.devices[0].deviceId, QStringLiteral("d1"));
        // "Z" means no offset, so 06:30:00Z is six and a half hours past may1.
        QCOMPARE(devices.devices[0].lastSeenAt, Timestamp{may1 + 6h + 30min});
        QVERIFY(!devices.currentDeviceId);

        // A null note keeps its "default" initializer, and every missing defaulted field takes its
        // initializer.
        const auto envelope = decode<Envelope>(R"({"note":null})");
        QVERIFY(envelope.groups.empty() && !envelope.enabled && !envelope.allowCreation);
        QCOMPARE(envelope.note, std::optional<QString>(QStringLiteral("default")));

        const auto numbers = decode<Numbers>(R"({"small":-5,"big":1e3,"count":7.0,"real":123456789012345678901234567890})");
        QCOMPARE(numbers.small, -5);
        QCOMPARE(numbers.big, qint64(1000));
        QCOMPARE(numbers.count, quint32(7));
        QCOMPARE(numbers.real, 123456789012345678901234567890.0);
        // Fractions read exactly as written (a fast approximate reading is one unit off here).
        QCOMPARE(decode<double>("474.59380568556355"), 474.59380568556355);
        // Underflow below the smallest double reads as 0 instead of failing, unlike 1e400.
        QCOMPARE(decode<double>("1e-400"), 0.0);
        // Writing gives back the same shortest digits that were read.
        QCOMPARE(encode(decode<JSONValue>("[474.59380568556355,0.1]")), QByteArray("[474.59380568556355,0.1]"));

        QVERIFY(!decode<std::optional<Device>>("null").has_value());
        QCOMPARE(decode<std::optional<Device>>(deviceJson)->name, QStringLiteral("Phone"));
        // Two copies of the device give two entries in values.
        QCOMPARE(decode<EmptyArrayIfNull<Device>>("[" + deviceJson + "," + deviceJson + "]").values.size(), std::size_t(2));
    }

    void mapKeysVerbatim()
    {
        // Record keys are converted, but keys in std::map fields and in JSON objects are not, at
        // any depth.
        const auto everything = decode<Everything>(
            R"({"user_id":"u","flag":true,"rank":1,"ratio":0.5,"created_at":"2024-05-01T06:30:00Z","any":{"inner_key":1},
                "samples":[{"queue_id":"q","value":2,"metadata":{"daily_sample_count":3,"camelCase":{"deep_key":true}}}],
                "tags":[],"micronutrients":{"magnesium_mg":12.5,"vitaminB12":1},"gaps":[null,"x"],"flags":[true]})");
        QCOMPARE(everything.micronutrients.at(QStringLiteral("magnesium_mg")), 12.5);
        QCOMPARE(everything.micronutrients.at(QStringLiteral("vitaminB12")), 1.0);
        const JSONObject &metadata = *everything.samples[0].metadata;
        QVERIFY(metadata.contains(QStringLiteral("daily_sample_count")));
        QVERIFY(metadata.at(QStringLiteral("camelCase"))["deep_key"].toBool());
        QVERIFY(everything.any.contains(QStringLiteral("inner_key")));
        QCOMPARE(everything.gaps, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("x")}));
        const QByteArray written = encode(everything);
        QVERIFY(written.contains(R"("micronutrients":{"magnesium_mg":12.5,"vitaminB12":1})"));
        // The object is written in sorted key order, camelCase before daily_sample_count, not in
        // input order.
        QVERIFY(written.contains(R"("metadata":{"camelCase":{"deep_key":true},"daily_sample_count":3})"));
        QVERIFY(written.contains(R"("any":{"inner_key":1})"));
        // A map key is a step of the coding path, as it stands.
        using Nutrients = std::map<QString, double>;
        QCOMPARE(detailOf<Nutrients>(R"({"magnesium_mg":"x"})"), QStringLiteral("Falscher Datentyp bei magnesium_mg"));
    }

    void writing()
    {
        // Absent optionals are left out; the order of the description is kept.
        Sample sample{QStringLiteral("q"), 1.5, std::nullopt, std::nullopt, std::nullopt};
        // Empty optionals are left out entirely.
        QCOMPARE(encode(sample), QByteArray(R"({"queue_id":"q","value":1.5})"));
        sample.endAt = Timestamp{may1 + 6h + 30min + 123456us};
        sample.metadata = JSONObject{{QStringLiteral("daily_sample_count"), 3.0}};
        // 3.0 is written as 3, and endAt loses its sub-second part.
        QCOMPARE(encode(sample),
                 QByteArray(R"({"queue_id":"q","value":1.5,"metadata":{"daily_sample_count":3},"end_at":"2024-05-01T06:30:00Z"})"));
        // Written as null where the record says so, and only there.
        QCOMPARE(encode(Note{QStringLiteral("n"), std::nullopt, std::nullopt}), QByteArray(R"({"id":"n","note":null})"));
        QCOMPARE(encode(Note{QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("y")}),
                 QByteArray(R"({"id":"n","note":"x","other":"y"})"));
        // EmptyBody writes {} and decoding ignores any keys it meets.
        QCOMPARE(encode(EmptyBody{}), QByteArray("{}"));
        (void)decode<EmptyBody>(R"({"ignored":1})");
        // An empty top-level optional is written as null.
        QCOMPARE(encode(std::optional<Device>{}), QByteArray("null"));
        QCOMPARE(encode(std::vector<Device>{}), QByteArray("[]"));
    }

    void appendingToAByteArray()
    {
        // After what the array holds, in its spare room or beyond it, never into a copy sharing it.
        const Device device{QStringLiteral("d"), QString(3000, u'\u00fc'), true, Timestamp{may1}};
        const QByteArray one = encode(device);
        // A null QByteArray still receives the full text.
        QByteArray null;
        encodeAppend(null, device);
        QCOMPARE(null, one);
        QByteArray roomy("[");
        roomy.reserve(one.size() + 100);
        // shared holds the same implicitly shared buffer, so appending to roomy must detach and
        // leave shared as "[".
        const QByteArray shared = roomy;
        encodeAppend(roomy, device);
        roomy += ',';
        encodeAppend(roomy, device);
        QCOMPARE(roomy, "[" + one + "," + one);
        QCOMPARE(shared, QByteArray("["));
    }

    void keysAsDeclared()
    {
        const Credential credential{QStringLiteral("r"), QStringLiteral("c"), std::nullopt};
        // asDeclared writes field names unchanged and still leaves out the empty optional.
        QCOMPARE(encode(credential, KeyStyle::asDeclared), QByteArray(R"({"rawId":"r","clientDataJSON":"c"})"));
        QCOMPARE(encode(credential), QByteArray(R"({"raw_id":"r","client_data_json":"c"})"));
        // In this style authenticator_attachment matches no field and is ignored.
        const auto read = decode<Credential>(R"({"rawId":"r","clientDataJSON":"c","authenticator_attachment":"x"})",
                                             KeyStyle::asDeclared);
        QCOMPARE(read.clientDataJSON, QStringLiteral("c"));
        QVERIFY(!read.authenticatorAttachment); // keys are not converted in this style
        // raw_id is not accepted in this style, so rawId is reported missing.
        QCOMPARE(detailOf<Credential>(R"({"raw_id":"r","clientDataJSON":"c"})", KeyStyle::asDeclared),
                 QStringLiteral("Feld rawId fehlt"));
    }

    void stringEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QStringLiteral("abc") << QByteArray(R"("abc")");
        // Quote and backslash each get a preceding backslash.
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("controls") << QStringLiteral("\n\r\t\b\f") + QChar(1) + QChar(0x1f) << QByteArray("\"\\n\\r\\t\\b\\f\\u0001\\u001f\"");
        // A slash is not escaped.
        QTest::newRow("slash stays") << QStringLiteral("a/b") << QByteArray(R"("a/b")");
        QTest::newRow("umlaut") << QStringLiteral("Grüße") << QByteArray("\"Gr\xc3\xbc\xc3\x9f" "e\"");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\"\xe2\x82\xac\"");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("\"\xf0\x9f\x98\x80\"");
        // A lone surrogate has no UTF-8 form, so writing substitutes other bytes. This row is
        // therefore only written, not read back.
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QByteArray("\"\xef\xbf\xbd\"");
        QTest::newRow("nul") << QString(QChar(0)) << QByteArray("\"\\u0000\"");
        // A long plain run followed by a special character at its end.
        QTest::newRow("long") << QString(2000, QLatin1Char('x')) + QStringLiteral("ä\"")
                              << "\"" + QByteArray(2000, 'x') + "\xc3\xa4\\\"\"";
    }
    void stringEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QCOMPARE(encode(text), json);
        // Only the lone-surrogate row is skipped, since its written form cannot read back as the
        // original.
        if (!text.contains(QChar(0xd800)))
            QCOMPARE(decode<QString>(json), text);
    }

    void stringEscapingAtEveryPosition()
    {
        // Plain text is written in blocks; each special character at each place of a block.
        const std::vector<std::pair<QString, QByteArray>> specials{
            {QStringLiteral("\""), QByteArray("\\\"")},
            {QStringLiteral("\\"), QByteArray("\\\\")},
            {QStringLiteral("\n"), QByteArray("\\n")},
            {QString(QChar(0x1f)), QByteArray("\\u001f")},
            {QString(QChar(0x7f)), QByteArray("\x7f")},
            {QStringLiteral("ä"), QByteArray("\xc3\xa4")},
            {QStringLiteral("€"), QByteArray("\xe2\x82\xac")},
            {QString::fromUtf8("\xf0\x9f\x98\x80"), QByteArray("\xf0\x9f\x98\x80")},
            {QString(QChar(0xdc00)), QByteArray("\xef\xbf\xbd")},
        };
        // before + 1 + after is always 18 characters, so each special character lands at every
        // offset from 0 to 17; 0x7f passes unescaped.
        for (const auto &[special, escaped] : specials) {
            for (int before = 0; before < 18; ++before) {
                const int after = 17 - before;
                const QString text = QString(before, QLatin1Char('a')) + special + QString(after, QLatin1Char('b'));
                const QByteArray json = "\"" + QByteArray(before, 'a') + escaped + QByteArray(after, 'b') + "\"";
                QCOMPARE(encode(text), json);
            }
        }
    }

    void nonFiniteNumbersFailEncoding_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumbersFailEncoding()
    {
        QFETCH(double, number);
        // Default samples hold finite values, so only samples[1].value is bad.
        Everything everything;
        everything.samples.resize(2);
        everything.samples[1].value = number;
        // A std::string target must also stay unchanged on failure.
        std::string buffer = "[";
        try {
            encodeAppend(buffer, everything);
            QFAIL("encoded a non-finite number");
        } catch (const EncodingError &error) {
            // The path names the failing sample by position and the field by declared name.
            QCOMPARE(codingPathText(error.codingPath()), QStringLiteral("samples.Index 1.value"));
        }
        QCOMPARE(buffer, std::string("[")); // the buffer is left as it was
        QByteArray bytes("[");
        bytes.reserve(4096); // the failed text was written into its room
        QVERIFY_THROWS_EXCEPTION(EncodingError, encodeAppend(bytes, everything));
        // Although text was written into the reserved room, the size is back to "[".
        QCOMPARE(bytes, QByteArray("["));

        everything.samples[1].value = 0;
        // The bad number sits inside a JSON array in metadata, and the map key a_b appears
        // verbatim in the path.
        everything.samples[0].metadata = JSONObject{{QStringLiteral("a_b"), JSONArray{1.0, number}}};
        try {
            (void)encode(everything);
            QFAIL("encoded a non-finite number");
        } catch (const EncodingError &error) {
            QCOMPARE(codingPathText(error.codingPath()), QStringLiteral("samples.Index 0.metadata.a_b.Index 1"));
        }
        // A bare non-finite double fails as well.
        QVERIFY_THROWS_EXCEPTION(EncodingError, encode(number));
    }

    void roundTrip()
    {
        Everything everything;
        everything.userId = QStringLiteral("ü\"\n");
        everything.flag = true;
        everything.rank = std::numeric_limits<qint64>::min();
        // 0.1 + 0.2 needs all 17 significant digits to read back equal, and the lowest qint64
        // tests the integer edge.
        everything.ratio = 0.1 + 0.2;
        everything.createdAt = Timestamp{may1 + 6h + 30min};
        everything.any = JSONObject{{QStringLiteral("k"), JSONArray{1.5, QStringLiteral("x"), nullptr, true}}};
        everything.device = Device{QStringLiteral("d"), QStringLiteral("n"), true, Timestamp{may1}};
        // 1e-300, an empty JSONObject and a whole-second timestamp must all come back unchanged.
        everything.samples = {Sample{QStringLiteral("q"), 1e-300, QStringLiteral("t"), JSONObject{}, Timestamp{may1}}};
        // An empty QString must survive as an element.
        everything.tags = {QStringLiteral("a"), QString()};
        everything.micronutrients = {{QStringLiteral("iron_mg"), 1.25}};
        everything.gaps = {std::nullopt, QStringLiteral("")};
        everything.flags = {true, false};
        // Both styles must read back an equal record and write identical bytes a second time.
        for (const KeyStyle style : {KeyStyle::snakeCase, KeyStyle::asDeclared}) {
            const QByteArray json = encode(everything, style);
            QVERIFY2(decode<Everything>(json, style) == everything, json.constData());
            QCOMPARE(encode(decode<Everything>(json, style), style), json);
        }
    }

    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("detail");
        const QString root = QStringLiteral("Ungültige Daten bei Antwortwurzel: ");
        // 100000 unclosed arrays hit the depth limit before the missing end is reached.
        QTest::newRow("deep arrays") << QByteArray("{\"value\":") + QByteArray(100000, '[')
                                     << root + QStringLiteral("Die Antwort ist zu tief verschachtelt.");
        QTest::newRow("deep objects") << QByteArray("{\"value\":") + QByteArray("{\"a\":").repeated(200) + "1" + QByteArray(201, '}')
                                      << root + QStringLiteral("Die Antwort ist zu tief verschachtelt.");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"value\":\"a\xff\"}") << root + QStringLiteral("Die Antwort ist kein gültiges UTF-8.");
        // An overlong encoding is rejected as invalid UTF-8.
        QTest::newRow("overlong UTF-8") << QByteArray("{\"value\":\"\xc0\xaf\"}") << root + QStringLiteral("Die Antwort ist kein gültiges UTF-8.");
        QTest::newRow("huge exponent") << QByteArray(R"({"value":1e999999999999})") << root + QStringLiteral("Die Antwort enthält eine zu große Zahl.");
        QTest::newRow("truncated") << QByteArray(R"({"value":[1,2)")
                                   << root + QStringLiteral("Die Antwort endet mitten im JSON.");
        // The explicit length 14 keeps the NUL inside the array; it is byte 12, counted from 1.
        QTest::newRow("nul byte") << QByteArray("{\"value\":\"a\0b\"}", 14)
                                  << root + QStringLiteral("Die Antwort ist kein gültiges JSON (Fehler bei Byte 12).");
        // Comments are not JSON; the slash at byte 12 is where parsing fails.
        QTest::newRow("comments") << QByteArray("{\"value\":1 /* x */}") << root + QStringLiteral("Die Antwort ist kein gültiges JSON (Fehler bei Byte 12).");
        // 100 nested arrays stay within the limit.
        QTest::newRow("deep but allowed") << QByteArray("{\"value\":") + QByteArray(100, '[') + QByteArray(100, ']') + "}" << QString();
        // 400 digits exceed the double range, even with no exponent.
        QTest::newRow("integer beyond double") << QByteArray("{\"value\":") + QByteArray(400, '7') + "}"
                                               << root + QStringLiteral("Die Antwort enthält eine zu große Zahl.");
        // A fraction of 100000 digits is accepted.
        QTest::newRow("long fraction") << QByteArray("{\"value\":0.") + QByteArray(100000, '7') + "}" << QString();
    }
    void hostileInput()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, detail);
        QCOMPARE(detailOf<Deep>(json), detail);
    }

    void decodingErrorParts()
    {
        try {
            (void)decode<Devices>(devicesWith("{}"));
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.kind(), DecodingError::Kind::keyNotFound);
            // The path stops at the element; the missing key is reported separately.
            QCOMPARE(error.codingPath(), (CodingPath{CodingKey::field(QStringLiteral("devices")), CodingKey::position(1)}));
            QCOMPARE(error.missingKey(), QStringLiteral("deviceId"));
            // what() holds the same detail as UTF-8 text.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Feld devices.Index 1.deviceId fehlt"));
        }
        try {
            (void)decode<Device>(R"({"device_id":"d","name":"n","is_master":true,"last_seen_at":"gestern"})");
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
            // description() holds the parser's text without the path prefix.
            QCOMPARE(error.description(), QStringLiteral("Ungültiges ISO-8601-Datum: gestern"));
        }
        QCOMPARE(codingPathText({}), QStringLiteral("Antwortwurzel"));
        // For kind other, the detail is the description alone, with no prefix.
        QCOMPARE(describeDecodingError(DecodingError(DecodingError::Kind::other, {}, QStringLiteral("eigener Text"))),
                 QStringLiteral("eigener Text"));
    }

    void variantView()
    {
        Everything everything;
        everything.userId = QStringLiteral("u");
        everything.rank = 3;
        everything.createdAt = Timestamp{may1 + 6h + 30min};
        everything.any = JSONObject{{QStringLiteral("k_k"), 1.0}};
        everything.samples = {Sample{QStringLiteral("q"), 2.5, std::nullopt, std::nullopt, std::nullopt}};
        everything.micronutrients = {{QStringLiteral("iron_mg"), 1.25}};
        // toVariant uses declared field names, not snake case.
        const QVariantMap map = toVariant(everything).toMap();
        QCOMPARE(map.value(QStringLiteral("userId")).toString(), QStringLiteral("u"));
        QCOMPARE(map.value(QStringLiteral("rank")).toLongLong(), 3);
        QCOMPARE(map.value(QStringLiteral("createdAt")).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(6, 30), Qt::UTC));
        QVERIFY(map.contains(QStringLiteral("device")));
        // The empty optional device is present as a key holding an invalid QVariant.
        QVERIFY(!map.value(QStringLiteral("device")).isValid());
        const QVariantList samples = map.value(QStringLiteral("samples")).toList();
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0].toMap().value(QStringLiteral("queueId")).toString(), QStringLiteral("q"));
        QCOMPARE(samples[0].toMap().value(QStringLiteral("value")).toDouble(), 2.5);
        // JSON object keys inside any are kept as they stand.
        QCOMPARE(map.value(QStringLiteral("any")).toMap().value(QStringLiteral("k_k")).toDouble(), 1.0);
        QCOMPARE(map.value(QStringLiteral("micronutrients")).toMap().value(QStringLiteral("iron_mg")).toDouble(), 1.25);
        // An empty EmptyArrayIfNull becomes an empty list.
        QCOMPARE(toVariant(EmptyArrayIfNull<Device>{}).toList().size(), 0);
    }

    void decodesOnManyThreads()
    {
        // The key caches are per thread; many decodings at once give the same records.
        std::vector<QByteArray> bodies(64, devicesWith(R"({"device_id":"d2","name":"W","is_master":false,"last_seen_at":"2024-05-01T06:30:00.5Z"})"));
        // blockingMapped decodes the copies at the same time on the global thread pool.
        const QList<Devices> results = QtConcurrent::blockingMapped<QList<Devices>>(
            bodies, [](const QByteArray &body) { return decode<Devices>(body); });
        // The reference is decoded on the test thread after the parallel run, and every result
        // must equal it.
        const Devices expected = decode<Devices>(bodies.front());
        QCOMPARE(expected.devices.size(), std::size_t(2));
        for (const Devices &result : results)
            QVERIFY(result == expected);
    }
};

BREVARO_TEST_GUILESS_MAIN(TestCodec)

} // namespace brevaro::json::codectest

#include "tst_codec.moc"
