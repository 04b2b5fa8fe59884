/*
 * Converts bytes to and from base64url text for the passkey records: encoding drops the padding,
 * while decoding maps the URL alphabet back to the standard one, restores the padding and rejects
 * malformed text.
 */
#include "model/PasskeyRecords.h"

namespace brevaro {

QString base64URLEncoded(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64URLDecoded(QStringView text)
{
    QByteArray standard;
    standard.reserve(text.size() + 3);
    for (const QChar c : text) {
        // Anything beyond ASCII cannot be base64; Latin-1 narrowing would let it slip through.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ascii = char(c.unicode());
        standard.append(ascii == '-' ? '+' : ascii == '_' ? '/' : ascii);
    }
    // Pads to a multiple of four: a 43-character token gets one '=', since (4 - 43 % 4) % 4 is 1.
    standard.append(QByteArray((4 - standard.size() % 4) % 4, '='));
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::Base64Encoding
                                                                | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace brevaro
