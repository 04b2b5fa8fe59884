#include "api/NetworkError.h"

namespace brevaro {

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString detail, bool duringAnswer)
    : m_code(code), m_detail(std::move(detail)), m_duringAnswer(duringAnswer), m_what(description().toUtf8())
{
}

bool NetworkError::isTransient() const
{
    switch (m_code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        return false;
    }
}

QString NetworkError::description() const
{
    // Malformed framing or a broken compressed body: the answer arrived, but not as HTTP allows.
    if (m_code == QNetworkReply::ProtocolFailure)
        return QStringLiteral("Der Server hat eine fehlerhafte Antwort geschickt. Bitte versuche es später erneut.");
    if (m_code == QNetworkReply::ProxyAuthenticationRequiredError)
        return QStringLiteral("Der Proxy-Server hat die Anmeldung abgelehnt. "
                              "Bitte prüfe Benutzername und Passwort in den Proxy-Einstellungen.");
    if (m_duringAnswer)
        return QStringLiteral("Die Verbindung zum Server ist während der Antwort abgebrochen. Bitte versuche es erneut.");
    if (isTransient())
        return QStringLiteral("Der Server ist nicht erreichbar. Bitte prüfe deine Internetverbindung.");
    if (m_code == QNetworkReply::InsecureRedirectError)
        return QStringLiteral("Der Server hat die Anfrage an eine andere Adresse umgeleitet. "
                              "Sie wurde zum Schutz deiner Daten nicht weitergeleitet.");
    switch (m_code) {
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Der Proxy-Server ist nicht erreichbar. Bitte prüfe die Proxy-Einstellungen.");
    default:
        break;
    }
    if (m_code == QNetworkReply::SslHandshakeFailedError)
        return QStringLiteral("Die sichere Verbindung zum Server ist fehlgeschlagen.");
    return QStringLiteral("Die Verbindung zum Server ist fehlgeschlagen.");
}

} // namespace brevaro

namespace brevaro {

QString DownloadStorageError::description() const
{
    return QStringLiteral("Die heruntergeladene Datei konnte nicht gespeichert werden.");
}

const char *DownloadStorageError::what() const noexcept
{
    return "Die heruntergeladene Datei konnte nicht gespeichert werden.";
}

} // namespace brevaro
