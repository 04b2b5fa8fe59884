#include "ui/Symbols.h"

#include <array>
#include <utility>

namespace brevaro {
namespace {

// Symbol name -> code point of the nearest Material icon.
constexpr std::array<std::pair<std::u16string_view, char16_t>, 22> glyphs{{
    {u"exclamationmark.triangle.fill", 0xe002}, // warning
    {u"info.circle.fill", 0xe88e},              // info
    {u"chart.xyaxis.line", 0xe6e1},             // show_chart
    {u"arrow.down.circle.fill", 0xf181},        // arrow_circle_down
    // sleep page
    {u"moon.stars.fill", 0xe3a8},             // brightness_3
    {u"heart.text.square.fill", 0xe87d},      // favorite
    {u"waveform", 0xe1b8},                    // graphic_eq
    {u"waveform.circle", 0xe1b8},             // graphic_eq
    {u"waveform.circle.fill", 0xe1b8},        // graphic_eq
    {u"waveform.path.ecg", 0xe922},           // timeline
    {u"play.circle.fill", 0xe038},            // play_circle_filled
    {u"hourglass", 0xe88b},                   // hourglass_empty
    {u"bed.double.fill", 0xe53a},             // hotel
    {u"moon.zzz.fill", 0xe3a8},               // brightness_3
    {u"circle.fill", 0xe3fa},                 // lens
    {u"exclamationmark.triangle", 0xe002},    // warning
    {u"arrow.triangle.2.circlepath", 0xe627}, // sync
    {u"clock.fill", 0xe8b5},                  // schedule
    {u"figure.cooldown", 0xeb4c},             // spa
    {u"chart.line.uptrend.xyaxis", 0xe8e5},   // trending_up
    {u"stop.circle.fill", 0xe047},            // stop
    {u"play.fill", 0xe037},                   // play_arrow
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
