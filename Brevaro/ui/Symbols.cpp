#include "ui/Symbols.h"

#include <array>
#include <utility>

namespace brevaro {
namespace {

// Symbol name -> code point of the nearest Material icon.
constexpr std::array<std::pair<std::u16string_view, char16_t>, 4> glyphs{{
    {u"exclamationmark.triangle.fill", 0xe002}, // warning
    {u"info.circle.fill", 0xe88e},              // info
    {u"chart.xyaxis.line", 0xe6e1},             // show_chart
    {u"arrow.down.circle.fill", 0xf181},        // arrow_circle_down
}};

} // namespace

QString symbolGlyph(QStringView name)
{
    for (const auto &[symbol, codePoint] : glyphs) {
        if (name == QStringView(symbol.data(), qsizetype(symbol.size())))
            return QString(QChar(codePoint));
    }
    return {};
}

} // namespace brevaro
