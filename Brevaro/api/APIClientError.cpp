/*
 * Builds each kind of APIClientError through named factories that fill the private constructor's
 * four fields, and maps the kind to the German sentence the app shows. The constructor stores that
 * sentence as UTF-8 once, so what() returns a pointer that lives as long as the error.
 * rethrowForStatus lets an operation replace the text of one server status, while every other
 * failure passes through unchanged.
 */
#include "api/APIClientError.h"

namespace brevaro {

APIClientError::APIClientError(Kind kind, int status, QString payload, QString detail)
    : m_kind(kind), m_status(status), m_payload(std::move(payload)), m_detail(std::move(detail))
{
    // description() reads m_kind and m_payload, so it runs after the member initializers; m_what
    // owns the bytes that what() points into.
    m_what = description().toUtf8();
}

APIClientError APIClientError::server(int status, QString message)
{
    // The message goes into m_payload, and description() returns it as it stands for this kind.
    return {Kind::server, status, std::move(message), {}};
}

APIClientError APIClientError::decoding(QString endpoint, QString detail)
{
    // Status stays 0; the endpoint label sits in m_payload, which endpoint() exposes only for this
    // kind, while the shown text is the fixed update hint.
    return {Kind::decoding, 0, std::move(endpoint), std::move(detail)};
}

APIClientError APIClientError::invalidResponse()
{
    return {Kind::invalidResponse, 0, {}, {}};
}

APIClientError APIClientError::authenticationExpired()
{
    return {Kind::authenticationExpired, 0, {}, {}};
}

APIClientError APIClientError::invalidRequest(QString detail)
{
    return {Kind::invalidRequest, 0, {}, std::move(detail)};
}

APIClientError APIClientError::answerTooLarge()
{
    return {Kind::answerTooLarge, 0, {}, {}};
}

QString APIClientError::description() const
{
    switch (m_kind) {
    case Kind::server:
        return m_payload;
    case Kind::decoding:
        return QStringLiteral("Die Serverantwort passt nicht zu dieser App-Version. Bitte aktualisiere die App.");
    case Kind::invalidResponse:
        return QStringLiteral("Der Server hat keine gültige HTTP-Antwort geliefert.");
    case Kind::authenticationExpired:
        return QStringLiteral("Die Geräteanmeldung ist abgelaufen. Bitte melde dich einmal neu an.");
    case Kind::invalidRequest:
        return QStringLiteral("Die Anfrage enthält eine ungültige Kennung und wurde nicht gesendet.");
    case Kind::answerTooLarge:
        return QStringLiteral("Die Antwort des Servers ist zu groß und wurde nicht geladen.");
    }
    // Reached only by a value outside the enumerators, which then gets an empty text.
    return {};
}

void rethrowForStatus(const std::exception_ptr &error, int status, const QString &message)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClientError &failure) {
        // Only a server error with exactly this status is replaced: with status 401, a server 401
        // becomes the given message and keeps 401, while a 500 or a decoding error is rethrown as
        // it was.
        if (failure.kind() == APIClientError::Kind::server && failure.status() == status)
            throw APIClientError::server(status, message);
        // A bare throw rethrows the caught object itself, keeping its kind and fields; exceptions
        // of other types are not caught and leave unchanged.
        throw;
    }
}

} // namespace brevaro
