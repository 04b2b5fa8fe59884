/*
 * Validates and frames links for the channel between instances. parseLink checks size, characters
 * and strict URL parsing. frame checks the encoded link the same way before adding the length
 * header. announcedLength reads a header back within a limit, and linksFromArguments applies
 * parseLink to the command line.
 */
#include "platform/LinkMessage.h"

#include <QtEndian>

namespace brevaro::links {

std::optional<QUrl> parseLink(const QByteArray &encoded)
{
    if (encoded.isEmpty() || encoded.size() > maxLinkBytes)
        return std::nullopt;
    // Control characters and spaces never belong in an encoded link.
    for (const char c : encoded) {
        // Every byte up to 0x20 and DEL is refused; bytes from 0x80 up pass here and are left to
        // the strict parse.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return std::nullopt;
    }
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> frame(const QUrl &link)
{
    const QByteArray encoded = link.toEncoded();
    if (!parseLink(encoded))
        return std::nullopt;
    return framePayload(encoded);
}

QByteArray framePayload(const QByteArray &payload)
{
    QByteArray message(headerBytes, '\0');
    // For example, a 300-byte payload gets the header bytes 00 00 01 2C.
    qToBigEndian(quint32(payload.size()), message.data());
    return message + payload;
}

std::optional<qsizetype> announcedLength(const QByteArray &header)
{
    return announcedLength(header, maxLinkBytes);
}

std::optional<qsizetype> announcedLength(const QByteArray &header, qsizetype maxBytes)
{
    if (header.size() != headerBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    // Compared as 64-bit values, so every 32-bit length meets the limit without wrapping; zero is
    // refused too.
    if (length == 0 || qint64(length) > qint64(maxBytes))
        return std::nullopt;
    return qsizetype(length);
}

QList<QUrl> linksFromArguments(const QStringList &arguments)
{
    QList<QUrl> links;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Arguments starting with '-' are taken as options, and arguments[0] is skipped as the
        // program itself.
        if (arguments[i].startsWith(u'-'))
            continue;
        if (auto link = parseLink(arguments[i].toUtf8()))
            links.append(*link);
    }
    return links;
}

} // namespace brevaro::links
