#include "ui/Symbols.h"

#include <array>
#include <utility>

namespace brevaro {
namespace {

// Symbol name -> code point of the nearest Material icon.
constexpr auto glyphs = std::to_array<std::pair<std::u16string_view, char16_t>>({
    {u"map", 0xe55b},                                    // map
    {u"medal.fill", 0xea3f},                             // military_tech
    {u"headphones", 0xf01f},                             // headphones
    {u"play.rectangle", 0xf06a},                         // smart_display
    {u"pause.fill", 0xe034},                             // pause
    {u"exclamationmark.triangle.fill", 0xe002},          // warning
    {u"battery.75percent", 0xe1a4},                      // battery_full
    {u"leaf.fill", 0xea35},                              // eco
    {u"drop.fill", 0xe91c},                              // opacity
    {u"info.circle.fill", 0xe88e},                       // info
    {u"chart.xyaxis.line", 0xe6e1},                      // show_chart
    {u"arrow.down.circle.fill", 0xf181},                 // arrow_circle_down
    {u"figure.walk", 0xe536},                            // directions_walk
    {u"moon.stars.fill", 0xef44},                        // bedtime
    {u"heart.fill", 0xe87d},                             // favorite
    {u"bolt.fill", 0xea0b},                              // bolt
    {u"flame.fill", 0xef55},                             // local_fire_department
    {u"fork.knife", 0xe56c},                             // restaurant
    {u"waveform.path.ecg", 0xeaa2},                      // monitor_heart
    {u"lungs.fill", 0xefd8},                             // air
    {u"figure.run.circle.fill", 0xe566},                 // directions_run
    {u"scalemass.fill", 0xf039},                         // monitor_weight
    {u"scalemass", 0xf039},                              // monitor_weight
    {u"gauge.with.dots.needle.67percent", 0xe9e4},       // speed
    {u"wind", 0xefd8},                                   // air
    {u"brain.head.profile", 0xea4a},                     // psychology
    {u"bed.double.fill", 0xefdf},                        // bed
    {u"figure.run", 0xe566},                             // directions_run
    {u"rectangle.and.hand.point.up.left", 0xe925},       // pan_tool
    {u"bicycle", 0xe52f},                                // directions_bike
    {u"heart.text.square.fill", 0xe1d5},                 // health_and_safety
    {u"heart.text.square", 0xe1d5},                      // health_and_safety
    {u"sparkles", 0xe65f},                               // auto_awesome
    {u"checkmark.seal.fill", 0xef76},                    // verified
    {u"exclamationmark.triangle", 0xe002},               // warning
    {u"arrow.triangle.2.circlepath", 0xe627},            // sync
    {u"questionmark.circle", 0xe8fd},                    // help_outline
    {u"arrow.clockwise", 0xe5d5},                        // refresh
    {u"plus.magnifyingglass", 0xe8ff},                   // zoom_in
    {u"minus.magnifyingglass", 0xe900},                  // zoom_out
    {u"arrow.up.left.and.arrow.down.right", 0xea10},     // fit_screen
    {u"lock.fill", 0xe897},                              // lock
    {u"link", 0xe157},                                   // link
    {u"iphone", 0xe32c},                                 // smartphone
    {u"point.3.connected.trianglepath.dotted", 0xe9f4},  // hub
    {u"arrow.right", 0xe5c8},                            // arrow_forward
    {u"arrow.down", 0xe5db},                             // arrow_downward
    {u"person.badge.key", 0xe0da},                       // vpn_key
    {u"clock", 0xe8b5},                                  // schedule
    {u"point.topleft.down.to.point.bottomright.curvepath", 0xeacd}, // route
    {u"figure.pool.swim", 0xeb48},                       // pool
    {u"dumbbell.fill", 0xeb43},                          // fitness_center
    {u"figure.mixed.cardio", 0xebc4},                    // sports_gymnastics
    {u"figure.outdoor.cycle", 0xeb29},                   // pedal_bike
    {u"figure.hiking", 0xe50a},                          // hiking
    {u"waveform", 0xe1b8},                               // graphic_eq
    {u"waveform.circle", 0xe1b8},                        // graphic_eq
    {u"waveform.circle.fill", 0xe1b8},                   // graphic_eq
    {u"play.circle.fill", 0xe038},                       // play_circle_filled
    {u"hourglass", 0xe88b},                              // hourglass_empty
    {u"moon.zzz.fill", 0xe3a8},                          // brightness_3
    {u"circle.fill", 0xe3fa},                            // lens
    {u"clock.fill", 0xe8b5},                             // schedule
    {u"figure.cooldown", 0xeb4c},                        // spa
    {u"chart.line.uptrend.xyaxis", 0xe8e5},              // trending_up
    {u"stop.circle.fill", 0xe047},                       // stop
    {u"play.fill", 0xe037},                              // play_arrow
    {u"arrow.down.circle", 0xf181},                      // arrow_circle_down
    {u"lock.shield.fill", 0xe32a},                       // security
    {u"heart.circle.fill", 0xe87d},                      // favorite
    {u"hand.raised.fill", 0xe925},                       // pan_tool
    {u"square.grid.2x2.fill", 0xe9b0},                   // grid_view
    {u"trophy.fill", 0xea23},                            // emoji_events
    {u"person.2.fill", 0xe7fb},                          // people
    {u"ellipsis", 0xe5d3},                               // more_horiz
    {u"person.badge.key.fill", 0xe0da},                  // vpn_key
    {u"iphone.slash", 0xe201},                           // mobile_off
    {u"checkmark.shield.fill", 0xf013},                  // gpp_good
    {u"exclamationmark.shield.fill", 0xf014},            // gpp_maybe
    {u"xmark.shield.fill", 0xf012},                      // gpp_bad
    {u"exclamationmark.circle.fill", 0xe000},            // error
    {u"checkmark.icloud.fill", 0xe2bf},                  // cloud_done
    {u"iphone.and.arrow.forward", 0xe0e7},               // mobile_screen_share
    {u"gear", 0xe8b8},                                   // settings
    {u"clock.arrow.circlepath", 0xe889},                 // history
    {u"calendar.badge.clock", 0xe614},                   // event_available
    {u"map.fill", 0xe55b},                               // map
    {u"arrow.triangle.branch", 0xf184},                  // alt_route
    {u"link.circle.fill", 0xe157},                       // link
    {u"person.crop.circle.fill", 0xe853},                // account_circle
    {u"gearshape.fill", 0xef3d},                         // admin_panel_settings
    {u"book.closed.fill", 0xea19},                       // menu_book
    {u"questionmark.circle.fill", 0xe887},               // help
    {u"doc.text.fill", 0xe873},                          // description
    {u"arrow.down.to.line.compact", 0xf090},             // download
    {u"server.rack", 0xe875},                            // dns
    {u"cross.case.fill", 0xf109},                        // medical_services
    {u"arrow.up.right.square", 0xe89e},                  // open_in_new
    {u"info.circle", 0xe88f},                            // info_outline
    {u"scope", 0xe1b3},                                  // gps_fixed
    {u"questionmark.bubble", 0xe94c},                    // contact_support
    {u"cross.case", 0xf109},                             // medical_services
    {u"checkmark.circle.fill", 0xe86c},                  // check_circle
    {u"circle", 0xe836},                                 // radio_button_unchecked
    {u"smallcircle.filled.circle", 0xe837},              // radio_button_checked
    {u"bubble.left.and.sparkles", 0xe0b7},               // chat
    {u"exclamationmark.shield", 0xf014},                 // gpp_maybe
    {u"chevron.right", 0xe5cc},                          // chevron_right
    {u"chevron.down", 0xe5cf},                           // expand_more
    {u"trophy", 0xea23},                                 // emoji_events
    {u"medal", 0xea3f},                                  // military_tech
    {u"person.2.badge.plus", 0xe7f0},                    // group_add
    {u"person.crop.circle", 0xe853},                     // account_circle
    {u"person.crop.circle.badge.checkmark", 0xe174},     // how_to_reg
    {u"wifi.exclamationmark", 0xe648},                   // wifi_off
    {u"square.and.arrow.up", 0xe80d},                    // share
    {u"person.badge.plus", 0xe7fe},                      // person_add
    {u"envelope", 0xe0be},                               // email
    {u"doc.on.doc", 0xe14d},                             // content_copy
    {u"chart.bar", 0xe26b},                              // bar_chart
    {u"plus", 0xe145},                                   // add
});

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
