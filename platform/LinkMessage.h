#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace brevaro::links {

// The largest link one app instance hands to another, in bytes of its encoded form.
inline constexpr qsizetype maxLinkBytes = 8 * 1024;

// One forwarded link on the wire: a 4-byte big-endian length, then the encoded URL.
// The receiver answers with one byte: accepted or rejected.
inline constexpr qsizetype headerBytes = 4;
inline constexpr char accepted = 'A';
inline constexpr char rejected = 'R';

// The link when the text is a well-formed absolute URL of at most maxLinkBytes (encoded,
// strictly parsed, with a scheme); nothing otherwise.
std::optional<QUrl> parseLink(const QByteArray &encoded);

// Nothing when the link cannot be forwarded (not well formed or too large).
std::optional<QByteArray> frame(const QUrl &link);

// The length announced by a header, or nothing when it is zero or above maxLinkBytes.
std::optional<qsizetype> announcedLength(const QByteArray &header);

// The same framing for any payload of at most `maxBytes`: the header followed by the payload.
QByteArray framePayload(const QByteArray &payload);
// The length announced by a header, or nothing when it is zero or above `maxBytes`.
std::optional<qsizetype> announcedLength(const QByteArray &header, qsizetype maxBytes);

// The well-formed links among the program arguments (the first one is the program itself).
QList<QUrl> linksFromArguments(const QStringList &arguments);

} // namespace brevaro::links
