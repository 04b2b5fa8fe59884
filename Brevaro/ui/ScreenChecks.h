#pragma once

#include <QList>
#include <QString>

#include <optional>

class QColor;
class QImage;
class QQuickItem;

namespace brevaro {

// Checks on a drawn screen that a warning-free rendering does not catch. Each returns a German
// description of the first fault, none when the screen is fine. The screenshot command runs them
// on every screen; tests run them on the screens they draw.

// The visible, non-empty texts below `item`, in drawing order.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts);

// No written text runs into another (a legend over the axis labels), nor under a button it is not
// part of (a heading under the refresh button beside it).
std::optional<QString> textsApart(QQuickItem &root);

// No text is drawn wider than the room it was given, nor cut off: a name that neither wraps nor
// elides runs into what stands beside it, an elided one loses its end ("Wochenziel Schr…"), and a
// wrapping one breaks a word too long for its line inside ("Herzfrequenzvariabilitä" / "t").
// A field that only shows a text (a combo box's choice) counts too; one the user types in scrolls.
// Nor does a text run past the card or surface it stands on ("13,5 Atemzüge/min" beside its card),
// unless that scrolls sideways.
std::optional<QString> textsFit(QQuickItem &root);

// Every text and symbol stands out from what is drawn behind it: the contrast between its ink and
// the background around it, both measured in the window's image, reaches 3:1, or 2.2:1 where the
// ink or the background is one of the fixed accents (the accent green on the page's grey passes,
// grey on green does not), or 1.5:1 for a symbol in a colour of its own. Disabled controls' texts
// are left out, as are texts not seen whole (outside the window or their clip) and texts under a
// layer that dims the window.
std::optional<QString> textsReadable(QQuickItem &root);

// In the dark theme no surface stays light: a large pale grey or white area (a map's ground, a
// dialog's or a tooltip's face) is one that kept the light theme's colour.
std::optional<QString> surfacesFollowTheme(QQuickItem &root);

// No control's text holds a lone "&": Qt reads it as a shortcut mark, draws "A & B" as "A _B" and
// binds Alt+space to the control. Escaped ("&&") it is drawn as one "&".
std::optional<QString> noShortcutMarks(QQuickItem &root);

// Every disabled control looks disabled: no coloured face (a prominent button's accent), and its
// texts and symbols in the muted ink of the palette's disabled group, not a tint or an ink of its
// own (a red "Löschen", white on a custom face).
std::optional<QString> disabledLookDisabled(QQuickItem &root);

// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

} // namespace brevaro
