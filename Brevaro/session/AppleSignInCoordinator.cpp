/*
 * Creates a fresh random nonce for each Apple ID request and sends only its SHA-256 hex digest
 * with the request. Later it turns Apple's credential into the server login that carries the raw
 * nonce. prepare must run before nativeLogin, which refuses an empty nonce. The code and token
 * bytes of the credential must be valid UTF-8.
 */
#include "session/AppleSignInCoordinator.h"

#include "session/SignInErrors.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <array>

namespace brevaro {

namespace {

// 64 characters, so a random byte below 64 picks one without bias; "W" is left out by design.
constexpr char nonceAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
static_assert(sizeof(nonceAlphabet) - 1 == 64);

// Missing bytes and bytes that are not valid UTF-8 both give nullopt, which nativeLogin treats as
// an invalid credential.
std::optional<QString> utf8Text(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

void AppleSignInCoordinator::prepare(AppleIDRequest &request)
{
    // Overwrites any earlier nonce, so the login carries only the most recent request's nonce.
    nonce = randomNonce(32);
    request.requestFullName = true;
    request.requestEmail = true;
    request.nonceDigest = sha256Hex(nonce);
}

QString AppleSignInCoordinator::randomNonce(int length)
{
    QString result;
    result.reserve(length);
    int remaining = length;
    while (remaining > 0) {
        // Each round draws 16 bytes and keeps those below 64, about a quarter of them on average,
        // so a 32-character nonce takes roughly eight rounds.
        std::array<quint32, 4> words{};
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        const auto *bytes = reinterpret_cast<const unsigned char *>(words.data());
        for (std::size_t i = 0; i < sizeof(words) && remaining > 0; ++i) {
            if (bytes[i] < 64) {
                result.append(QLatin1Char(nonceAlphabet[bytes[i]]));
                --remaining;
            }
        }
    }
    return result;
}

QString AppleSignInCoordinator::sha256Hex(const QString &text)
{
    // toHex gives lower-case hex: 64 characters for the 32-byte digest.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

AppleNativeLogin AppleSignInCoordinator::nativeLogin(const AppleIDCredential &credential) const
{
    const std::optional<QString> code = utf8Text(credential.authorizationCode);
    const std::optional<QString> identityToken = utf8Text(credential.identityToken);
    if (!code || !identityToken || nonce.isEmpty())
        throw AppleSignInError(AppleSignInError::Kind::invalidCredential);
    // A missing full name gives an empty display name rather than an error.
    const QString displayName = credential.fullName ? credential.fullName->formatted() : QString();
    return AppleNativeLogin{*code, *identityToken, nonce, displayName};
}

} // namespace brevaro
