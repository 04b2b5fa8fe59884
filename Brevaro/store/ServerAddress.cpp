#include "store/ServerAddress.h"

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

QString normalizedOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme.isEmpty() || host.isEmpty())
        return {};
    int port = url.port();
    if ((scheme == u"https" && port == 443) || (scheme == u"http" && port == 80))
        port = -1;
    const QUrl origin = originURL(scheme, host, port);
    return origin.isValid() ? origin.toString(QUrl::FullyEncoded) : QString();
}

QString configuredServerAddress()
{
    const QString override = qEnvironmentVariable("BREVARO_SERVER_URL").trimmed();
    if (!override.isEmpty()) {
        const QString origin = normalizedOrigin(QUrl(override, QUrl::StrictMode));
        if (!origin.isEmpty())
            return origin;
    }
    return normalizedOrigin(QUrl(QStringLiteral(BREVARO_SERVER_URL)));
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
    const QUrl result = originURL(scheme, host, parsed.port());
    if (!result.isValid() || normalizedOrigin(result) != builtInAddress)
        throw InvalidServerURLError();
    return result;
}

} // namespace brevaro
