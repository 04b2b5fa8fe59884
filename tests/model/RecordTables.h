#pragma once

// Table-driven checks of records against their JSON form: a row holds a JSON input and what the
// record makes of it (written back out), or the German detail of its decoding failure; or a record
// value and the JSON it is written as.

#include "model/codec/Codec.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <functional>

namespace brevaro::test {

// Reads a JSON text as one record type and writes the record back out.
struct RecordReader
{
    QByteArray (*readBack)(QByteArrayView json) = nullptr;
};

template <class Record>
RecordReader readerOf()
{
    return {[](QByteArrayView json) { return json::encode(json::decode<Record>(json)); }};
}

// Reads a JSON text as a whole-list answer (null is the empty list) and writes the elements back.
template <class Element>
RecordReader listReaderOf()
{
    return {[](QByteArrayView json) { return json::encode(json::decode<json::EmptyArrayIfNull<Element>>(json).values); }};
}

// Writes one record value, built when the row is made.
struct RecordWriter
{
    std::function<QByteArray()> write;
};

template <class Record>
RecordWriter writerOf(Record value, json::KeyStyle style = json::KeyStyle::snakeCase)
{
    return {[value = std::move(value), style] { return json::encode(value, style); }};
}

inline QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Key order and number spelling (3 or 3.0) carry no meaning; compare the parsed values.
inline QByteArray canonical(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return "not JSON: " + json;
    return document.toJson(QJsonDocument::Compact);
}

// Columns: input, expected (empty: the input itself), error (a German detail, "*" for any
// failure; empty: the input must decode).
inline void addReadColumns()
{
    QTest::addColumn<RecordReader>("reader");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("error");
}

inline void checkRead(const RecordReader &reader, const QByteArray &input, const QByteArray &expected,
                      const QString &error)
{
    QByteArray written;
    try {
        written = reader.readBack(input);
    } catch (const json::DecodingError &failure) {
        QVERIFY2(!error.isEmpty(), qPrintable(QStringLiteral("unexpected failure: ") + json::describeDecodingError(failure)));
        if (error != QLatin1String("*"))
            QCOMPARE(json::describeDecodingError(failure), error);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("decoded, expected failure: ") + QString::fromUtf8(written)));
    QCOMPARE(canonical(written), canonical(expected.isEmpty() ? input : expected));
}

inline void addWriteColumns()
{
    QTest::addColumn<RecordWriter>("writer");
    QTest::addColumn<QByteArray>("expected");
}

inline void checkWrite(const RecordWriter &writer, const QByteArray &expected)
{
    QCOMPARE(canonical(writer.write()), canonical(expected));
}

} // namespace brevaro::test

Q_DECLARE_METATYPE(brevaro::test::RecordReader)
Q_DECLARE_METATYPE(brevaro::test::RecordWriter)

namespace brevaro::test {

// The test functions behind the two kinds of table: each reads the current row's columns.
inline void checkReadRow()
{
    QFETCH(RecordReader, reader);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, error);
    checkRead(reader, input, expected, error);
}

inline void checkWriteRow()
{
    QFETCH(RecordWriter, writer);
    QFETCH(QByteArray, expected);
    checkWrite(writer, expected);
}

} // namespace brevaro::test
