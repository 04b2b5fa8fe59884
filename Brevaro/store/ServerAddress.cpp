#include "store/ServerAddress.h"

#include "model/MobileLoginTransaction.h"

#include <QHostAddress>
#include <QtGlobal>

#ifndef BREVARO_SERVER_URL
#error "BREVARO_SERVER_URL must be defined by the build"
#endif

namespace brevaro {

InvalidServerURLError::InvalidServerURLError()
    : m_what(description().toUtf8())
{
}

QString InvalidServerURLError::description() const
{
    return QStringLiteral("Die Server-URL ist ungültig.");
}

namespace {

QUrl originURL(const QString &scheme, const QString &host, int port)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    if (port != -1)
        url.setPort(port);
    return url;
}

} // namespace

QString configuredServerAddress()
{
    QUrl address(qEnvironmentVariable("BREVARO_SERVER_URL").trimmed(), QUrl::StrictMode);
    if (MobileLoginTransaction::normalizedOrigin(address).isEmpty())
        address = QUrl(QStringLiteral(BREVARO_SERVER_URL));
    if (!carriesSecretsSafely(address.scheme().toLower(), address.host().toLower()))
        return {};
    return MobileLoginTransaction::normalizedOrigin(address);
}

bool carriesSecretsSafely(const QString &scheme, const QString &host)
{
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl validateServerURL(const QString &text, const QString &builtInAddress)
{
    const QUrl parsed(text.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        throw InvalidServerURLError();
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host().toLower();
    if (scheme.isEmpty() || host.isEmpty())
        throw InvalidServerURLError();
    if (!parsed.userInfo().isEmpty() || parsed.hasQuery() || parsed.hasFragment())
        throw InvalidServerURLError();
    if (const QString path = parsed.path(); !path.isEmpty() && path != u"/")
        throw InvalidServerURLError();
    if (!carriesSecretsSafely(scheme, host))
        throw InvalidServerURLError();
    const QUrl result = originURL(scheme, host, parsed.port());
    if (!result.isValid() || MobileLoginTransaction::normalizedOrigin(result) != builtInAddress)
        throw InvalidServerURLError();
    return result;
}

} // namespace brevaro
