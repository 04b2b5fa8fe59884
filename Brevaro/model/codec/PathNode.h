#pragma once

#include "model/codec/CodingError.h"

#include <string_view>

namespace brevaro::json::detail {

// The coding path while coding runs: a chain of stack nodes, turned into a CodingPath only when
// an error is raised, so the happy path pays nothing for it.
struct PathNode
{
    const PathNode *parent = nullptr;
    std::string_view key; // UTF-8 field or map key
    const QString *textKey = nullptr; // a map key held as text (writing)
    qsizetype index = -1; // list position when >= 0
};

CodingPath toCodingPath(const PathNode *node);

} // namespace brevaro::json::detail
