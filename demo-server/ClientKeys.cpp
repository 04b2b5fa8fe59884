/*
 * Rewrites the keys of uploaded JSON bodies so that the shared codec can read them. For each
 * record type, a table is built once from the type's public described members. It maps the
 * snake_case key the codec writes to a one-underscore-per-capital spelling, and only fields whose
 * key does not round-trip get an entry. The body is parsed, and its root or each element of the
 * named arrays is respelled with the matching table. The result is written back as compact JSON.
 */
#include "demo-server/ClientKeys.h"

#include "api/RequestBodies.h"
#include "model/HealthKitUploadRecords.h"
#include "model/codec/KeyConversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <cctype>
#include <map>
#include <string>

namespace brevaro::demo {

namespace {

using Respellings = std::map<QString, QString>;

// Every capital starts a word of its own: sourceID -> source_i_d.
std::string spelledForReading(std::string_view field)
{
    std::string out;
    for (const char c : field) {
        // The cast to unsigned char keeps std::isupper and std::tolower defined for bytes above
        // 127.
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += '_';
            out += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

// The written keys of Record's fields that would not read back to their field.
template <class Record>
Respellings respellings()
{
    Respellings table;
    // Only public members are visited, so the record must be described with Boost.Describe; fields
    // that read back unchanged add nothing, leaving the table empty for such a record.
    boost::mp11::mp_for_each<boost::describe::describe_members<Record, boost::describe::mod_public>>([&](auto member) {
        const std::string written = json::toSnakeCase(member.name);
        if (json::fromSnakeCase(written) != member.name)
            table[QString::fromStdString(written)] = QString::fromStdString(spelledForReading(member.name));
    });
    return table;
}

void respell(QJsonObject &object, const Respellings &table)
{
    for (const auto &[written, readable] : table) {
        // A key already in the readable spelling wins: the written key is then left where it is,
        // and a body without the written key is untouched.
        if (object.contains(written) && !object.contains(readable))
            object.insert(readable, object.take(written));
    }
}

void respellElements(QJsonObject &parent, const QString &key, const Respellings &table)
{
    // A missing or non-array value yields an empty array, so the loop does nothing.
    QJsonArray list = parent.value(key).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject element = list.at(i).toObject();
        respell(element, table);
        list.replace(i, element);
    }
    // This check keeps a missing key from being added as an empty array and a non-array value from
    // being replaced.
    if (parent.value(key).isArray())
        parent.insert(key, list);
}

// Runs `edit` on the root object of a JSON body.
template <class Edit>
QByteArray editedRoot(const QByteArray &body, Edit edit)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return body;
    QJsonObject root = document.object();
    edit(root);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray readableImport(const QByteArray &body)
{
    // Function-local statics build each table only once, on the first call.
    static const Respellings measurement = respellings<HealthKitMeasurement>();
    static const Respellings workout = respellings<HealthKitWorkout>();
    static const Respellings nutrition = respellings<HealthKitNutrition>();
    return editedRoot(body, [](QJsonObject &root) {
        respellElements(root, QStringLiteral("measurements"), measurement);
        respellElements(root, QStringLiteral("workouts"), workout);
        respellElements(root, QStringLiteral("nutrition"), nutrition);
    });
}

QByteArray readableMasterRequest(const QByteArray &body)
{
    // Only the top-level keys of this request are respelled.
    static const Respellings request = respellings<HealthKitMasterRequest>();
    return editedRoot(body, [](QJsonObject &root) { respell(root, request); });
}

} // namespace brevaro::demo
