#include "api/APIClient.h"
#include <QStringDecoder>

// Turning an answer into a status or an APIClientError with the German text shown to the user.
namespace brevaro {

namespace {

bool isWebPage(const APIResponse &response)
{
    if (response.mimeType == u"text/html")
        return true;
    QString text;
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(response.body);
        if (decoder.hasError())
            return false;
    }
    const QString start = text.trimmed().left(16).toLower();
    return start.startsWith(u"<!doctype html") || start.startsWith(u"<html");
}

} // namespace

int APIClient::validate(const APIResponse &response)
{
    if (!response.status)
        throw APIClientError::invalidResponse();
    const int status = *response.status;
    if (status >= 200 && status <= 299)
        return status;
    if (status == 502 || status == 503 || status == 504)
        throw APIClientError::server(status,
            QStringLiteral("Der Dienst wird gerade aktualisiert oder ist kurzzeitig nicht erreichbar. "
                           "Bitte versuche es gleich noch einmal."));
    if (isWebPage(response))
        throw APIClientError::server(status,
            QStringLiteral("Der Server hat statt App-Daten eine Webseite zurückgegeben. "
                           "Bitte versuche es später erneut."));
    throw APIClientError::server(status, statusMessage(status));
}

QString APIClient::statusMessage(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Die Anfrage war ungültig. Bitte prüfe deine Eingaben.");
    case 401: return QStringLiteral("Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.");
    case 403: return QStringLiteral("Du hast keine Berechtigung für diese Aktion.");
    case 404: return QStringLiteral("Die angeforderten Daten wurden nicht gefunden.");
    case 409: return QStringLiteral("Die Änderung steht im Konflikt mit dem aktuellen Stand. Bitte aktualisiere die Ansicht.");
    case 412: return QStringLiteral("Eine Voraussetzung für diese Aktion fehlt. Bitte prüfe die Einstellungen.");
    case 413: return QStringLiteral("Die zu übertragenden Daten sind zu groß.");
    case 415: return QStringLiteral("Das Datenformat wird nicht unterstützt.");
    case 422: return QStringLiteral("Die Eingaben konnten nicht verarbeitet werden.");
    case 428: return QStringLiteral("Diese Aktion wurde vom Server abgelehnt. Bitte aktualisiere App und Server.");
    case 429: return QStringLiteral("Zu viele Versuche. Bitte warte einen Moment.");
    default: break;
    }
    if (status >= 500 && status <= 599)
        return QStringLiteral("Der Server konnte die Anfrage gerade nicht verarbeiten. Bitte versuche es später erneut.");
    return QStringLiteral("Die Anfrage konnte nicht abgeschlossen werden.");
}

} // namespace brevaro
