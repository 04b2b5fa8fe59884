#pragma once

#include "model/JSONValue.h"
#include "model/Timestamp.h"
#include "model/codec/PathNode.h"

#include <QStringView>

#include <string>
#include <string_view>

// Writing side of the codec: JSON text appended straight into a reused buffer.
namespace brevaro::json::detail {

// UTF-16 text as a JSON string in UTF-8 (a lone surrogate becomes U+FFFD).
void writeString(std::string &out, QStringView text);
void writeUtf8String(std::string &out, std::string_view utf8);
// A finite number in its shortest round-trip form; a non-finite one fails with the path.
void writeDouble(std::string &out, double number, const PathNode *path);
void writeSigned(std::string &out, qint64 number);
void writeUnsigned(std::string &out, quint64 number);
void writeTimestamp(std::string &out, Timestamp time);
void writeJSONValue(std::string &out, const JSONValue &value, const PathNode *path);

} // namespace brevaro::json::detail
