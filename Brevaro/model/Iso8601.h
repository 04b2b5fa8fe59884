#pragma once

#include "model/Timestamp.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace brevaro {

// Internet date-time (RFC 3339) with or without fractional seconds; a zone designator (Z or
// +hh:mm / -hh:mm) is required. Digits beyond microseconds are cut off. Anything else (a date
// alone, no zone, surrounding spaces, a number) gives nullopt.
std::optional<Timestamp> parseIso8601(std::string_view text);
std::optional<Timestamp> parseIso8601(QStringView text);

// UTC with whole seconds (the fraction is cut off): 2024-05-01T06:30:00Z.
QString formatIso8601(Timestamp time);
void appendIso8601(std::string &out, Timestamp time);
// The same text written at `out`, at most maxIso8601Length characters; returns its end.
constexpr std::size_t maxIso8601Length = 40;
char *writeIso8601(char *out, Timestamp time);

// The screens work with QDateTime (UTC, millisecond resolution).
QDateTime toQDateTime(Timestamp time);
Timestamp fromQDateTime(const QDateTime &dateTime);

} // namespace brevaro
