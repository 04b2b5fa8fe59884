/*
 * Stores a pending web login as text and checks the callback that completes it. encodePendingLogin
 * and decodePendingLogin map a MobileLoginTransaction to StoredPendingLogin, to JSON with the
 * declared member names as keys, and to standard Base64. The expiry is converted to seconds since
 * the reference date and back. authorizationCode checks expiry, callback origin, state and code in
 * that order, each with its own AuthenticationError kind.
 */
#include "session/PendingLogin.h"

#include "platform/AuthenticationError.h"

#include "model/codec/Codec.h"

#include <QUrlQuery>

#include <cmath>

namespace brevaro {

namespace {

// 2001-01-01 00:00:00 UTC, the reference date of the stored expiry.
constexpr std::chrono::seconds referenceDate{978'307'200};

// An instant exactly at the reference date gives 0, and one day later gives 86400.
double secondsSinceReference(Timestamp time)
{
    return std::chrono::duration<double>(time.time_since_epoch() - referenceDate).count();
}

Timestamp fromSecondsSinceReference(double seconds)
{
    // Rounding to microseconds means a round trip through the stored form keeps nothing finer than
    // a microsecond.
    const auto micro = std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
    return Timestamp(micro + referenceDate);
}

// The stored form keeps the field names as keys and the expiry as a plain number of seconds.
struct StoredPendingLogin
{
    QString state;
    QString codeVerifier;
    QString origin;
    QString callbackMode;
    double expiresAt = 0;
};
// The description exposes the member names to the JSON codec; with KeyStyle::asDeclared they
// become the keys unchanged.
BOOST_DESCRIBE_STRUCT(StoredPendingLogin, (), (state, codeVerifier, origin, callbackMode, expiresAt))

std::optional<QString> firstQueryValue(const QUrl &url, const QString &name)
{
    // Only the first item with the name counts, so for "state=a&state=b" the value is "a"; values
    // are fully percent-decoded.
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
    // Written as a negated less-than, so a callback at exactly the expiry instant already counts
    // as expired.
    if (!(now < transaction.expiresAt))
        throw AuthenticationError(Kind::transactionExpired);
    const QString scheme = callback.scheme().toLower();
    // Custom mode accepts any path under the "torvane" scheme with host "auth". Otherwise the
    // callback must be https, share the stored normalized origin, and have exactly the mobile
    // callback path.
    const bool fromHere = transaction.callbackMode == u"custom"
                              ? scheme == u"torvane" && callback.host().toLower() == u"auth"
                              : scheme == u"https" && MobileLoginTransaction::normalizedOrigin(callback) == transaction.origin
                                    && callback.path() == u"/auth/mobile/callback";
    if (!fromHere)
        throw AuthenticationError(Kind::invalidCallback);
    const std::optional<QString> returnedState = firstQueryValue(callback, QStringLiteral("state"));
    // An empty returned state is rejected before comparison, so an empty stored state can never be
    // matched.
    if (!returnedState || returnedState->isEmpty() || *returnedState != transaction.state)
        throw AuthenticationError(Kind::stateMismatch);
    const std::optional<QString> code = firstQueryValue(callback, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw AuthenticationError(Kind::missingCode);
    return *code;
}

QString encodePendingLogin(const MobileLoginTransaction &transaction)
{
    const StoredPendingLogin stored{transaction.state, transaction.codeVerifier, transaction.origin,
                                    transaction.callbackMode, secondsSinceReference(transaction.expiresAt)};
    // The JSON bytes are Base64-encoded, so their text is plain ASCII and fromLatin1 loses
    // nothing.
    return QString::fromLatin1(json::encode(stored, json::KeyStyle::asDeclared).toBase64());
}

std::optional<MobileLoginTransaction> decodePendingLogin(const QString &text)
{
    // With AbortOnBase64DecodingErrors, any invalid character yields no value instead of partially
    // decoded bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    try {
        // Only json::DecodingError is caught below, so other exceptions reach the caller. The
        // range test that follows is a negated less-than, so it also rejects NaN and infinities.
        const auto stored = json::decode<StoredPendingLogin>(*decoded, json::KeyStyle::asDeclared);
        // Beyond a few thousand years the expiry cannot be a real one (and would overflow).
        if (!(std::abs(stored.expiresAt) < 1e11))
            return std::nullopt;
        return MobileLoginTransaction{stored.state, stored.codeVerifier, stored.origin, stored.callbackMode,
                                      fromSecondsSinceReference(stored.expiresAt)};
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

} // namespace brevaro
