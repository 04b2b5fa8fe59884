#pragma once

// Durations and strings in tests are written as literals (5s, u"…"_s). The directives sit here, in
// a header each such test includes, rather than in the test files: a directive in a file's own
// scope would carry into the next file of its unity batch.

#include <QString>

#include <chrono>

namespace brevaro {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

} // namespace brevaro
