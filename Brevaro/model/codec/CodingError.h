#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <string>

namespace brevaro::json {

// One step of a coding path: a field key (as the record declares it), a map key, or a list position.
struct CodingKey
{
    QString key;
    qsizetype index = -1; // a list position when >= 0

    static CodingKey field(QString key) { return {std::move(key), -1}; }
    static CodingKey position(qsizetype index) { return {{}, index}; }
    bool isIndex() const { return index >= 0; }
    // List positions are named "Index 0", "Index 1", ...
    QString text() const;
    friend bool operator==(const CodingKey &, const CodingKey &) = default;
};

using CodingPath = QList<CodingKey>;

// The path joined with "."; "Antwortwurzel" for the top of the body.
QString codingPathText(const CodingPath &path);

class DecodingError : public std::exception
{
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted, other };

    // For keyNotFound the path is the object's path and `missingKey` the key not found in it.
    DecodingError(Kind kind, CodingPath path, QString description, QString missingKey = {});

    Kind kind() const { return m_kind; }
    const CodingPath &codingPath() const { return m_path; }
    const QString &description() const { return m_description; }
    const QString &missingKey() const { return m_missingKey; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    CodingPath m_path;
    QString m_description;
    QString m_missingKey;
    std::string m_what;
};

// The German detail of a decoding failure, by kind:
// "Falscher Datentyp bei <path>", "Wert <path> fehlt", "Feld <path.key> fehlt",
// "Ungültige Daten bei <path>: <description>", otherwise the description.
QString describeDecodingError(const DecodingError &error);

class EncodingError : public std::exception
{
public:
    EncodingError(CodingPath path, QString description);

    const CodingPath &codingPath() const { return m_path; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    CodingPath m_path;
    QString m_description;
    std::string m_what;
};

} // namespace brevaro::json
