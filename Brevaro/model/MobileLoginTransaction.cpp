#include "model/MobileLoginTransaction.h"

#include <QCryptographicHash>

namespace brevaro {

QString MobileLoginTransaction::codeChallenge() const
{
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace brevaro
