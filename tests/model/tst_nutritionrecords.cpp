/*
 * Checks the nutrition records. NutritionEntry and NutritionSummary are decoded through the shared
 * row helpers, alone and inside a vector. Micronutrient keys are checked to stay exactly as
 * written, and the JSON written for a fresh entry from NutritionEntry::newEntry is compared with a
 * fixed text.
 */
#include "RecordTables.h"

#include "model/Iso8601.h"
#include "model/NutritionRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Map keys that a key conversion would not give back unchanged ("Eisen_MG" -> eisenMg -> eisen_mg).
const QByteArray entry =
    R"({"id":"n1","user_id":"u1","logged_at":"2024-05-01T06:30:00Z","meal":"daily","food_name":"Tagessumme",
        "quantity_g":0,"calories_kcal":2100.5,"protein_g":90,"carbs_g":250,"fat_g":70,"fiber_g":30,
        "micronutrients":{"vitamin_b12_ug":2.4,"Eisen_MG":11,"magnesiumMg":300},"source":"apple_health"})";
// Lacks user_id, micronutrients and source, so it shows those fields are optional.
const QByteArray bareEntry =
    R"({"id":"n2","logged_at":"2024-05-01T06:30:00Z","meal":"snack","food_name":"Apfel","quantity_g":150,
        "calories_kcal":78,"protein_g":0.4,"carbs_g":21,"fat_g":0.3,"fiber_g":3.6})";
const QByteArray summary =
    R"({"date":"2024-05-01","calories_kcal":2100.5,"protein_g":90,"carbs_g":250,"fat_g":70,"fiber_g":30,
        "micronutrients":{"vitamin_d_ug":5}})";

} // namespace

class TestNutritionRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void micronutrientKeysVerbatim();
    void writeNewEntry();
};

void TestNutritionRecords::decode_data()
{
    addReadColumns();
    const RecordReader reader = readerOf<NutritionEntry>();

    QTest::newRow("entry with micronutrients") << reader << entry << QByteArray() << "";
    QTest::newRow("entry without source and micronutrients") << reader << bareEntry << QByteArray() << "";
    // bareEntry has a single closing brace, so the replace appends two explicit nulls. The row
    // expects them to read the same as bareEntry.
    QTest::newRow("micronutrients and source null")
        << reader << QByteArray(bareEntry).replace("}", R"(,"micronutrients":null,"source":null})") << bareEntry << "";
    // The error names the declared field fiberG, not the JSON key fiber_g.
    QTest::newRow("entry without fiber_g") << reader << QByteArray(bareEntry).replace(R"(,"fiber_g":3.6)", "")
                                           << QByteArray() << "Feld fiberG fehlt";
    // Micronutrient amounts must be numbers, and the error path keeps the map key iron_mg
    // unchanged.
    QTest::newRow("micronutrient amount as text")
        << reader << QByteArray(bareEntry).replace("}", R"(,"micronutrients":{"iron_mg":"11"}})") << QByteArray()
        << "Falscher Datentyp bei micronutrients.iron_mg";
    QTest::newRow("day summary") << readerOf<NutritionSummary>() << summary << QByteArray() << "";
    // For a vector the path starts with the element index, "Index 1", before the field name.
    QTest::newRow("day summary list, one without date")
        << readerOf<std::vector<NutritionSummary>>()
        << "[" + summary + "," + QByteArray(summary).replace(R"("date":"2024-05-01",)", "") + "]" << QByteArray()
        << "Feld Index 1.date fehlt";
}

void TestNutritionRecords::micronutrientKeysVerbatim()
{
    const NutritionEntry decoded = json::decode<NutritionEntry>(entry);
    QVERIFY(decoded.micronutrients);
    QCOMPARE(decoded.micronutrients->at("vitamin_b12_ug"), 2.4);
    QCOMPARE(decoded.micronutrients->at("Eisen_MG"), 11.0);
    QCOMPARE(decoded.micronutrients->at("magnesiumMg"), 300.0);
}

void TestNutritionRecords::writeNewEntry()
{
    // The time lies half a second into the minute; the written logged_at below shows only whole
    // seconds.
    const NutritionEntry fresh = NutritionEntry::newEntry(*parseIso8601(std::string_view{"2024-05-01T06:30:00.5Z"}));
    // A fresh entry writes an empty id, meal "breakfast", zero amounts and an empty micronutrient
    // object. No user_id or source key appears in the output.
    checkWrite(writerOf(fresh),
               R"({"id":"","logged_at":"2024-05-01T06:30:00Z","meal":"breakfast","food_name":"","quantity_g":0,
                  "calories_kcal":0,"protein_g":0,"carbs_g":0,"fat_g":0,"fiber_g":0,"micronutrients":{}})"_ba);
}

BREVARO_TEST_APPLESS_MAIN(TestNutritionRecords)

} // namespace brevaro::test

#include "tst_nutritionrecords.moc"
