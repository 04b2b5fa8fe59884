/*
 * Converts field key text between camel case and snake case, with case rules for ASCII letters
 * only. toSnakeCase first collects word ranges over the key, then lower-cases the words and joins
 * them. fromSnakeCase splits only the part between leading and trailing underscores and puts those
 * underscores back around the rebuilt key.
 */
#include "model/codec/KeyConversion.h"

#include <vector>

namespace brevaro::json {

namespace {

// Field names are ASCII identifiers; other bytes count as neither upper- nor lower-case.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::string toSnakeCase(std::string_view key)
{
    if (key.empty())
        return {};
    struct Range { std::size_t begin, end; };
    std::vector<Range> words;
    std::size_t wordStart = 0;
    // Search starts at 1, so a capital at the front never opens an empty word.
    std::size_t searchFrom = 1;
    const std::size_t n = key.size();
    for (;;) {
        std::size_t capital = searchFrom;
        while (capital < n && !isUpper(key[capital]))
            ++capital;
        if (capital >= n)
            break;
        words.push_back({wordStart, capital});
        std::size_t lowerPos = capital;
        while (lowerPos < n && !isLower(key[lowerPos]))
            ++lowerPos;
        if (lowerPos >= n) {
            // No lower-case letter follows: the rest is one word.
            wordStart = capital;
            searchFrom = n;
            break;
        }
        // A single capital before a lower-case letter starts the next word: in "userId" the word
        // "Id" begins at the I.
        if (lowerPos == capital + 1) {
            wordStart = capital;
        } else {
            // A run of capitals: a word of its own up to the capital before the lower-case letter.
            words.push_back({capital, lowerPos - 1});
            // Trace for myURLValue: the capital at 2 closes "my" and the first lower-case letter
            // is at 6, so URL spans 2..5 and the next word starts at V.
            wordStart = lowerPos - 1;
        }
        searchFrom = lowerPos + 1;
    }
    words.push_back({wordStart, n});

    std::string result;
    // One extra byte per word covers the underscores, which number one less than the words.
    result.reserve(n + words.size());
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (w > 0)
            result.push_back('_');
        for (std::size_t i = words[w].begin; i < words[w].end; ++i)
            result.push_back(lower(key[i]));
    }
    return result;
}

std::string fromSnakeCase(std::string_view key)
{
    const std::size_t first = key.find_first_not_of('_');
    // An empty key, or one of underscores only, comes back unchanged.
    if (first == std::string_view::npos)
        return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    const std::string_view inner = key.substr(first, last - first + 1);
    if (inner.find('_') == std::string_view::npos)
        return std::string(key);

    std::string result(key.substr(0, first));
    result.reserve(key.size());
    bool firstPart = true;
    std::size_t pos = 0;
    while (pos < inner.size()) {
        const std::size_t end = std::min(inner.find('_', pos), inner.size());
        if (end > pos) { // empty parts between repeated "_" vanish
            for (std::size_t i = pos; i < end; ++i)
                result.push_back(!firstPart && i == pos ? upper(inner[i]) : lower(inner[i]));
            firstPart = false;
        }
        pos = end + 1;
    }
    result.append(key.substr(last + 1));
    return result;
}

} // namespace brevaro::json
