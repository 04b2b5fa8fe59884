/*
 * Builds the German texts of coding errors: codingPathText joins each key's text with dots,
 * describeDecodingError picks a sentence by kind, and each error constructor stores its text once
 * so that what() returns a pointer into a member.
 */
#include "model/codec/CodingError.h"

#include <QStringList>

namespace brevaro::json {

QString CodingKey::text() const
{
    // A list position reads as "Index 2"; a field or map key stands as it is.
    return isIndex() ? QStringLiteral("Index %1").arg(index) : key;
}

QString codingPathText(const CodingPath &path)
{
    QStringList parts;
    parts.reserve(path.size());
    for (const CodingKey &key : path)
        parts.append(key.text());
    const QString text = parts.join(QLatin1Char('.'));
    // A path with no keys, or with a single empty key, joins to empty and names the root.
    return text.isEmpty() ? QStringLiteral("Antwortwurzel") : text;
}

DecodingError::DecodingError(Kind kind, CodingPath path, QString description, QString missingKey)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)), m_missingKey(std::move(missingKey))
{
    // Comes last in the constructor, since the text is read through the accessors of the members
    // just set.
    m_what = describeDecodingError(*this).toStdString();
}

QString describeDecodingError(const DecodingError &error)
{
    switch (error.kind()) {
    case DecodingError::Kind::typeMismatch:
        return QStringLiteral("Falscher Datentyp bei ") + codingPathText(error.codingPath());
    case DecodingError::Kind::valueNotFound:
        return QStringLiteral("Wert ") + codingPathText(error.codingPath()) + QStringLiteral(" fehlt");
    case DecodingError::Kind::keyNotFound: {
        CodingPath path = error.codingPath();
        // The missing key goes onto a copy of the path, so path a with key b reads "Feld a.b
        // fehlt".
        path.append(CodingKey::field(error.missingKey()));
        return QStringLiteral("Feld ") + codingPathText(path) + QStringLiteral(" fehlt");
    }
    case DecodingError::Kind::dataCorrupted:
        return QStringLiteral("Ungültige Daten bei ") + codingPathText(error.codingPath()) + QStringLiteral(": ")
            + error.description();
    case DecodingError::Kind::other:
        break;
    }
    return error.description();
}

EncodingError::EncodingError(CodingPath path, QString description)
    : m_path(std::move(path)), m_description(std::move(description))
{
    m_what = (QStringLiteral("Ungültiger Wert bei ") + codingPathText(m_path) + QStringLiteral(": ") + m_description)
                 .toStdString();
}

} // namespace brevaro::json
