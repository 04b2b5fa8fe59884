/*
 * Helpers for a mobile login transaction. codeChallenge hashes the verifier with SHA-256 and
 * encodes it as unpadded base64url. normalizedOrigin reduces a URL to lowercase scheme and host
 * plus any non-default port. randomURLSafeToken draws fresh random text from the system generator.
 */
#include "model/MobileLoginTransaction.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace brevaro {

QString MobileLoginTransaction::codeChallenge() const
{
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString MobileLoginTransaction::normalizedOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme.isEmpty() || host.isEmpty())
        return {};
    int port = url.port();
    if ((scheme == u"https" && port == 443) || (scheme == u"http" && port == 80))
        port = -1;
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(host);
    if (port != -1)
        origin.setPort(port);
    return origin.isValid() ? origin.toString(QUrl::FullyEncoded) : QString();
}

QString MobileLoginTransaction::randomURLSafeToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
    // 32 random bytes in unpadded base64url give 43 characters.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace brevaro
