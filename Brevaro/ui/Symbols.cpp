#include "ui/Symbols.h"

#include <array>
#include <utility>

namespace brevaro {
namespace {

// Symbol name -> code point of the nearest Material icon.
constexpr std::array<std::pair<std::u16string_view, char16_t>, 48> glyphs{{
    {u"exclamationmark.triangle.fill", 0xe002},         // warning
    {u"info.circle.fill", 0xe88e},                      // info
    {u"chart.xyaxis.line", 0xe6e1},                     // show_chart
    {u"arrow.down.circle.fill", 0xf181},                // arrow_circle_down
    {u"arrow.down.circle", 0xf181},                     // arrow_circle_down
    {u"lock.shield.fill", 0xe32a},                      // security
    {u"heart.circle.fill", 0xe87d},                     // favorite
    {u"hand.raised.fill", 0xe925},                      // pan_tool
    {u"square.grid.2x2.fill", 0xe9b0},                  // grid_view
    {u"trophy.fill", 0xea23},                           // emoji_events
    {u"person.2.fill", 0xe7fb},                         // people
    {u"sparkles", 0xe65f},                              // auto_awesome
    {u"ellipsis", 0xe5d3},                              // more_horiz
    {u"person.badge.key.fill", 0xe0da},                 // vpn_key
    {u"play.circle.fill", 0xe1c4},                      // play_circle
    {u"hourglass", 0xe88b},                             // hourglass_empty
    {u"iphone.slash", 0xe201},                          // mobile_off
    {u"checkmark.shield.fill", 0xf013},                 // gpp_good
    {u"exclamationmark.shield.fill", 0xf014},           // gpp_maybe
    {u"xmark.shield.fill", 0xf012},                     // gpp_bad
    {u"exclamationmark.circle.fill", 0xe000},           // error
    {u"checkmark.icloud.fill", 0xe2bf},                 // cloud_done
    {u"iphone.and.arrow.forward", 0xe0e7},              // mobile_screen_share
    {u"exclamationmark.triangle", 0xf083},              // warning_amber
    {u"lock.fill", 0xe897},                             // lock
    {u"heart.text.square.fill", 0xeaa2},                // monitor_heart
    {u"gear", 0xe8b8},                                  // settings
    {u"arrow.triangle.2.circlepath", 0xe627},           // sync
    {u"clock.arrow.circlepath", 0xe889},                // history
    {u"bed.double.fill", 0xefdf},                       // bed
    {u"fork.knife", 0xe56c},                            // restaurant
    {u"calendar.badge.clock", 0xe614},                  // event_available
    {u"map.fill", 0xe55b},                              // map
    {u"figure.mixed.cardio", 0xe566},                   // directions_run
    {u"waveform.path.ecg", 0xe922},                     // timeline
    {u"arrow.triangle.branch", 0xf184},                 // alt_route
    {u"link.circle.fill", 0xe157},                      // link
    {u"person.crop.circle.fill", 0xe853},               // account_circle
    {u"gearshape.fill", 0xef3d},                        // admin_panel_settings
    {u"point.3.connected.trianglepath.dotted", 0xe9f4}, // hub
    {u"book.closed.fill", 0xea19},                      // menu_book
    {u"questionmark.circle.fill", 0xe887},              // help
    {u"doc.text.fill", 0xe873},                         // description
    {u"arrow.down.to.line.compact", 0xf090},            // download
    {u"server.rack", 0xe875},                           // dns
    {u"scalemass.fill", 0xf039},                        // monitor_weight
    {u"cross.case.fill", 0xf109},                       // medical_services
    {u"arrow.up.right.square", 0xe89e},                 // open_in_new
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

QStringList symbolNames()
{
    QStringList names;
    names.reserve(qsizetype(glyphs.size()));
    for (const auto &entry : glyphs)
        names << QString::fromUtf16(entry.first.data(), qsizetype(entry.first.size()));
    return names;
}

} // namespace brevaro
