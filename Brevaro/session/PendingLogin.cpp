#include "session/PendingLogin.h"

#include "platform/AuthenticationError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>


namespace brevaro {

namespace {

// 2001-01-01 00:00:00 UTC, the reference date of the stored expiry.
constexpr std::chrono::seconds referenceDate{978'307'200};

double secondsSinceReference(Timestamp time)
{
    return std::chrono::duration<double>(time.time_since_epoch() - referenceDate).count();
}

Timestamp fromSecondsSinceReference(double seconds)
{
    const auto micro = std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
    return Timestamp(micro + referenceDate);
}

std::optional<QString> firstQueryValue(const QUrl &url, const QString &name)
{
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString authorizationCode(const MobileLoginTransaction &transaction, const QUrl &callback, Timestamp now)
{
    using Kind = AuthenticationError::Kind;
    if (!(now < transaction.expiresAt))
        throw AuthenticationError(Kind::transactionExpired);
    const QString scheme = callback.scheme().toLower();
    const bool fromHere = transaction.callbackMode == u"custom"
                              ? scheme == u"torvane" && callback.host().toLower() == u"auth"
                              : scheme == u"https" && MobileLoginTransaction::normalizedOrigin(callback) == transaction.origin
                                    && callback.path() == u"/auth/mobile/callback";
    if (!fromHere)
        throw AuthenticationError(Kind::invalidCallback);
    const std::optional<QString> returnedState = firstQueryValue(callback, QStringLiteral("state"));
    if (!returnedState || returnedState->isEmpty() || *returnedState != transaction.state)
        throw AuthenticationError(Kind::stateMismatch);
    const std::optional<QString> code = firstQueryValue(callback, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw AuthenticationError(Kind::missingCode);
    return *code;
}

QString encodePendingLogin(const MobileLoginTransaction &transaction)
{
    const QJsonObject object{{QStringLiteral("state"), transaction.state},
                             {QStringLiteral("codeVerifier"), transaction.codeVerifier},
                             {QStringLiteral("origin"), transaction.origin},
                             {QStringLiteral("callbackMode"), transaction.callbackMode},
                             {QStringLiteral("expiresAt"), secondsSinceReference(transaction.expiresAt)}};
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

std::optional<MobileLoginTransaction> decodePendingLogin(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"state", "codeVerifier", "origin", "callbackMode"}) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    if (!object.value(QLatin1String("expiresAt")).isDouble())
        return std::nullopt;
    MobileLoginTransaction transaction;
    transaction.state = object.value(QLatin1String("state")).toString();
    transaction.codeVerifier = object.value(QLatin1String("codeVerifier")).toString();
    transaction.origin = object.value(QLatin1String("origin")).toString();
    transaction.callbackMode = object.value(QLatin1String("callbackMode")).toString();
    transaction.expiresAt = fromSecondsSinceReference(object.value(QLatin1String("expiresAt")).toDouble());
    return transaction;
}

} // namespace brevaro
