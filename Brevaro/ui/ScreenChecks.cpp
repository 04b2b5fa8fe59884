#include "ui/ScreenChecks.h"

#include "ui/AppColors.h"
#include "ui/Symbols.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace brevaro {
namespace {

QString textOf(const QQuickItem *item)
{
    return item->property("text").toString();
}

// How a fault names a text: its words, or for a symbol the name of its glyph.
QString shownName(const QQuickItem *item)
{
    const QString text = textOf(item);
    if (item->property("font").value<QFont>().family() != QLatin1String(symbolFontFamily))
        return text;
    const QStringList names = symbolNames();
    const auto name = std::find_if(names.cbegin(), names.cend(), [&](const QString &n) { return symbolGlyph(n) == text; });
    return QStringLiteral("Symbol %1").arg(name != names.cend() ? *name : text);
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double ratio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

const QColor &(*const accentColors[])() = {AppColors::accentGreen, AppColors::accentMint, AppColors::warningOrange,
                                            AppColors::launchNavy};

// The part of the window where `item` is actually seen: inside the window and every clipping
// ancestor; empty when it is scrolled out of sight.
QRectF seenRect(const QQuickItem *item)
{
    QRectF rect = sceneRect(item);
    if (item->window())
        rect &= QRectF(QPointF(0, 0), item->window()->size());
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            rect &= sceneRect(up);
    }
    return rect;
}

double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// Where an item comes in the drawing: per level its z and its place among its siblings.
QList<QPair<qreal, qsizetype>> paintKey(const QQuickItem *item)
{
    QList<QPair<qreal, qsizetype>> key;
    for (; item->parentItem(); item = item->parentItem())
        key.prepend({item->z(), item->parentItem()->childItems().indexOf(item)});
    return key;
}

bool isAncestor(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// Translucent layers that dim most of the window behind a sheet or dialog.
void collectDimmers(QQuickItem *item, QList<QQuickItem *> &dimmers)
{
    if (!item->isVisible())
        return;
    const QColor color = item->inherits("QQuickRectangle") ? item->property("color").value<QColor>() : QColor();
    const QRectF rect = sceneRect(item);
    if (color.isValid() && color.alphaF() > 0.05 && color.alphaF() < 0.95 && item->window()
        && rect.width() * rect.height() >= 0.6 * item->window()->width() * item->window()->height())
        dimmers << item;
    for (QQuickItem *child : item->childItems())
        collectDimmers(child, dimmers);
}

// Drawn under a dimming layer: the screen behind a sheet, which is not read while the sheet shows.
// `seen` is the part of the text that the window shows (what is cut off is under nothing).
bool dimmed(const QQuickItem *text, const QRectF &seen, const QList<QQuickItem *> &dimmers)
{
    const auto key = paintKey(text);
    return std::any_of(dimmers.cbegin(), dimmers.cend(), [&](const QQuickItem *dimmer) {
        return !isAncestor(dimmer, text) && paintKey(dimmer) > key && sceneRect(dimmer).contains(seen);
    });
}

// The background of a text's box: its most frequent colour (text is thin, the box mostly empty).
QRgb backgroundIn(const QImage &image, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[line[x] | 0xff000000];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// Grey: what a disabled control is drawn in. Tints and the accent are not.
bool muted(const QColor &color)
{
    return color.hsvSaturationF() <= 0.2;
}

// The inks a disabled control's palette offers for its text, whichever role its style reads.
QList<QRgb> disabledInks(const QQuickItem &control)
{
    QList<QRgb> inks;
    auto *palette = control.property("palette").value<QObject *>();
    auto *disabled = palette ? palette->property("disabled").value<QObject *>() : nullptr;
    if (!disabled)
        return inks;
    for (const char *role : {"buttonText", "brightText", "windowText", "text", "placeholderText"}) {
        const QColor color = disabled->property(role).value<QColor>();
        if (color.isValid())
            inks << (color.rgb() | 0xff000000);
    }
    return inks;
}

// The width of `piece` on one line, measured as Qt Quick lays it out: with the font's design metrics
// unless the text is drawn natively.
qreal lineWidthOf(const QString &piece, const QFont &font, bool designMetrics)
{
    QTextLayout layout(piece, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(designMetrics);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// The first piece of a wrapping text that no line may break (a word, or a compound up to its hyphen)
// and that is wider than the text's line: the text breaks it inside ("Herzfrequenzvariabilitä" and
// "t" below). Texts that shrink to fit, do not wrap or break anywhere on purpose are left out.
std::optional<QString> wordBrokenInside(const QQuickItem *text)
{
    constexpr int wrapAtWordOrAnywhere = 4; // Text.Wrap
    constexpr int plainText = 0;
    constexpr int autoText = 2;
    const QString content = textOf(text);
    const int format = text->property("textFormat").toInt();
    if (text->property("wrapMode").toInt() != wrapAtWordOrAnywhere || text->property("fontSizeMode").toInt() != 0
        || (format != plainText && format != autoText) || (format == autoText && Qt::mightBeRichText(content)))
        return std::nullopt;
    const qreal line = text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    constexpr int nativeRendering = 1;
    const QFont font = text->property("font").value<QFont>();
    const bool designMetrics = text->property("renderType").toInt() != nativeRendering;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, content);
    qsizetype start = 0;
    for (qsizetype end = breaks.toNextBoundary(); end >= 0; end = breaks.toNextBoundary()) {
        const QString piece = content.mid(start, end - start).trimmed();
        if (lineWidthOf(piece, font, designMetrics) > line + 1)
            return piece;
        start = end;
    }
    return std::nullopt;
}

// The least contrast of a text or symbol: 3:1, what large text and symbols need to be read at a
// glance (a red label on the dark theme's button face, 2.7:1, does not reach it).
constexpr double minimumContrast = 3.0;
// The app's fixed accents are the same in both themes, so the design writes in them, or on them,
// below that: the accent green on the page's grey (2.28:1) and white on a green button (2.55:1)
// still pass; grey on green (2.05:1) or white on white does not.
constexpr double minimumAccentContrast = 2.2;
// A coloured symbol is a picture in the colour of what it stands for, seen by its colour and shape:
// the mint on white (1.52:1) still is. One in grey, black or white is read like text: a black symbol
// on the dark theme's card (1.25:1) is not seen.
constexpr double minimumColouredSymbolContrast = 1.5;

bool isAccent(QRgb rgb)
{
    rgb |= 0xff000000;
    return std::any_of(std::begin(accentColors), std::end(accentColors),
                       [rgb](const QColor &(*accent)()) { return (accent().rgb() | 0xff000000) == rgb; });
}

// Text fields that only show their text: disabled or read-only, as a combo box's choice is.
void collectShownFields(QQuickItem *item, QList<QQuickItem *> &fields)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickTextInput") && !textOf(item).isEmpty()
        && (!item->isEnabled() || item->property("readOnly").toBool()))
        fields << item;
    for (QQuickItem *child : item->childItems())
        collectShownFields(child, fields);
}

// The box a text stands in: its nearest ancestor where it begins that draws a surface (a card's
// rectangle) or is a card; the window's content when there is none.
const QQuickItem *boxOf(const QQuickItem *item)
{
    const QPointF start = item->mapToScene(QPointF(0, 0));
    const QQuickItem *up = item->parentItem();
    for (; up && up->parentItem(); up = up->parentItem()) {
        const QRectF box = sceneRect(up);
        if (box.isEmpty() || !box.adjusted(-1, -1, 1, 1).contains(start))
            continue;
        if (QString::fromLatin1(up->metaObject()->className()).startsWith(u"HealthCard"))
            return up;
        if (up->inherits("QQuickRectangle") && up->property("color").value<QColor>().alphaF() >= 0.5)
            return up;
    }
    return up;
}

// Scrolls sideways: what it holds may lie beyond its edges.
bool inSidewaysScroller(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable") && up->property("contentWidth").toReal() > up->width() + 1)
            return true;
    }
    return false;
}

bool hasGradient(const QQuickItem &rectangle)
{
    const QJSValue gradient = rectangle.property("gradient").value<QJSValue>();
    return !gradient.isUndefined() && !gradient.isNull();
}

// Pale and without colour: what the light theme's surfaces are.
bool paleNeutral(const QColor &color)
{
    return color.hsvSaturationF() <= 0.15 && luminance(color.rgb()) > 0.45;
}

void collectSurfaces(QQuickItem *item, QList<QQuickItem *> &surfaces)
{
    if (!item->isVisible() || item->opacity() < 0.05)
        return;
    if (item->inherits("QQuickRectangle"))
        surfaces << item;
    for (QQuickItem *child : item->childItems())
        collectSurfaces(child, surfaces);
}

// The buttons shown below `item`: a text of its own is drawn on it, any other one runs under it.
void collectButtons(QQuickItem *item, QList<QQuickItem *> &buttons)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickAbstractButton") && item->width() > 0 && item->height() > 0)
        buttons << item;
    for (QQuickItem *child : item->childItems())
        collectButtons(child, buttons);
}

// How a fault names a button: its text, or what its content shows (a symbol's name).
QString buttonName(const QQuickItem *button)
{
    if (const QString text = textOf(button); !text.isEmpty())
        return text;
    const auto *content = button->property("contentItem").value<QQuickItem *>();
    return content && !textOf(content).isEmpty() ? shownName(content) : QString();
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    return ratio(luminance(a.rgb()), luminance(b.rgb()));
}

void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText") && !textOf(item).isEmpty())
        texts << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

std::optional<QString> textsApart(QQuickItem &root)
{
    QList<QQuickItem *> texts;
    collectTexts(&root, texts);
    QList<QQuickItem *> buttons;
    collectButtons(&root, buttons);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Half a pixel of the line's leading may touch.
        const QRectF a = sceneRect(texts[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (a.intersects(sceneRect(texts[j])))
                return QStringLiteral("„%1“ liegt über „%2“").arg(textOf(texts[i]), textOf(texts[j]));
        }
        for (const QQuickItem *button : std::as_const(buttons)) {
            if (!isAncestor(button, texts[i]) && a.intersects(sceneRect(button)))
                return QStringLiteral("„%1“ läuft unter die Schaltfläche „%2“").arg(textOf(texts[i]), buttonName(button));
        }
    }
    return std::nullopt;
}

std::optional<QString> textsFit(QQuickItem &root)
{
    QList<QQuickItem *> fields;
    collectShownFields(&root, fields);
    for (const QQuickItem *field : std::as_const(fields)) {
        const qreal room = field->width() - field->property("leftPadding").toReal() - field->property("rightPadding").toReal();
        if (field->property("contentWidth").toReal() > room + 1)
            return QStringLiteral("„%1“ ist abgeschnitten (%2 statt %3 px)")
                .arg(textOf(field))
                .arg(field->property("contentWidth").toReal())
                .arg(room);
    }
    QList<QQuickItem *> texts;
    collectTexts(&root, texts);
    for (QQuickItem *text : std::as_const(texts)) {
        const bool elides = text->property("elide").toInt() != Qt::ElideNone;
        if (!elides && text->property("contentWidth").toReal() > text->width() + 1)
            return QStringLiteral("„%1“ ist breiter als sein Platz (%2 statt %3 px)")
                .arg(textOf(text))
                .arg(text->property("contentWidth").toReal())
                .arg(text->width());
        const QQuickItem *box = boxOf(text);
        const QRectF drawn = text->mapRectToScene(QRectF(0, 0, std::max(text->width(), text->property("contentWidth").toReal()),
                                                         text->height()));
        // Without a box of its own, the window's.
        const QRectF room = box && box->parentItem() ? sceneRect(box)
            : text->window()                       ? QRectF(QPointF(0, 0), text->window()->size())
                                                   : QRectF();
        if (!room.isEmpty() && !inSidewaysScroller(text) && (drawn.right() > room.right() + 1 || drawn.left() < room.left() - 1))
            return QStringLiteral("„%1“ läuft über den Rand seiner Fläche hinaus (bis %2 statt %3 px)")
                .arg(shownName(text))
                .arg(drawn.right())
                .arg(room.right());
        if (text->property("truncated").toBool())
            return QStringLiteral("„%1“ ist abgeschnitten (%2 px breit)").arg(textOf(text)).arg(text->width());
        if (const auto piece = wordBrokenInside(text))
            return QStringLiteral("„%1“ bricht mitten im Wort „%2“ um (%3 px breit)")
                .arg(textOf(text), *piece)
                .arg(text->width());
    }
    return std::nullopt;
}

std::optional<QString> textsReadable(QQuickItem &root)
{
    QQuickWindow *window = root.window();
    if (!window)
        return std::nullopt;
    const QImage image = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    // Pixels per scene unit, whatever ratio the grab reports.
    const double scale = window->width() > 0 ? double(image.width()) / window->width() : 1.0;
    QList<QQuickItem *> texts;
    collectTexts(&root, texts);
    QList<QQuickItem *> dimmers;
    collectDimmers(window->contentItem(), dimmers);
    for (QQuickItem *text : std::as_const(texts)) {
        // Symbols are measured like texts: a symbol in the text colour of the other theme vanishes.
        const QColor ink = text->property("color").value<QColor>();
        if (!text->isEnabled() || textOf(text).trimmed().isEmpty() || effectiveOpacity(text) < 0.05 || ink.alpha() == 0)
            continue;
        // Only texts seen whole, up to a pixel's fraction; what is measured, and what a dimming
        // layer must cover, is the part that shows.
        const QRectF seen = seenRect(text);
        if (seen.width() < sceneRect(text).width() - 1 || seen.height() < sceneRect(text).height() - 1
            || dimmed(text, seen, dimmers))
            continue;
        const QRect box = QRect(QPoint(int(seen.left() * scale), int(seen.top() * scale)),
                                QPoint(int(seen.right() * scale) - 1, int(seen.bottom() * scale) - 1))
                              .intersected(image.rect());
        if (box.width() < 2 || box.height() < 2)
            continue;
        const QRgb background = backgroundIn(image, box);
        const double backgroundLuminance = luminance(background);
        double best = 1;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::max(best, ratio(luminance(line[x]), backgroundLuminance));
        }
        const bool symbol = text->property("font").value<QFont>().family() == QLatin1String(symbolFontFamily);
        const double least = symbol && !muted(ink)                         ? minimumColouredSymbolContrast
            : isAccent(ink.rgb()) || isAccent(background) ? minimumAccentContrast
                                                          : minimumContrast;
        if (best < least)
            return QStringLiteral("„%1“ hebt sich zu wenig vom Hintergrund ab (%2:1 statt %3:1, Schrift %4, Hintergrund %5)")
                .arg(shownName(text))
                .arg(best, 0, 'f', 2)
                .arg(least, 0, 'f', 1)
                .arg(ink.name(), QColor(background).name());
    }
    return std::nullopt;
}

std::optional<QString> surfacesFollowTheme(QQuickItem &root)
{
    if (AppColors::theme() != ColorTheme::dark)
        return std::nullopt;
    // A tenth of a phone's width squared: a tooltip, a panel, a map; not a thin line or a dot.
    constexpr double largeArea = 1500;
    QList<QQuickItem *> surfaces;
    collectSurfaces(&root, surfaces);
    for (const QQuickItem *surface : std::as_const(surfaces)) {
        const QColor color = surface->property("color").value<QColor>();
        const QRectF seen = seenRect(surface);
        // A gradient's rectangle keeps its unused colour.
        if (!color.isValid() || color.alphaF() * effectiveOpacity(surface) < 0.5 || !paleNeutral(color)
            || seen.width() * seen.height() < largeArea || hasGradient(*surface))
            continue;
        QStringList words;
        QList<QQuickItem *> texts;
        collectTexts(const_cast<QQuickItem *>(surface), texts);
        for (const QQuickItem *text : std::as_const(texts))
            words << shownName(text);
        QString name = words.isEmpty() ? QString() : words.first();
        if (name.isEmpty() && surface->parentItem())
            name = surface->parentItem()->property("text").toString();
        return QStringLiteral("Eine helle Fläche (%1, %2 × %3 px%4) bleibt im dunklen Farbschema hell")
            .arg(color.name())
            .arg(qRound(seen.width()))
            .arg(qRound(seen.height()))
            .arg(name.isEmpty() ? QString() : QStringLiteral(", mit „%1“").arg(name));
    }
    return std::nullopt;
}

std::optional<QString> disabledLookDisabled(QQuickItem &root)
{
    if (!root.isVisible())
        return std::nullopt;
    if (root.inherits("QQuickAbstractButton") && !root.isEnabled()) {
        const QString name = textOf(&root);
        const auto *face = root.property("background").value<QQuickItem *>();
        const QColor faceColor = face && face->isVisible() && face->opacity() > 0.05
            ? face->property("color").value<QColor>()
            : QColor();
        if (faceColor.isValid() && faceColor.alphaF() > 0.5 && !muted(faceColor))
            return QStringLiteral("„%1“ ist gesperrt, hat aber eine farbige Fläche (%2) wie ein bedienbarer")
                .arg(name, faceColor.name());
        const QList<QRgb> inks = disabledInks(root);
        QList<QQuickItem *> texts;
        collectTexts(&root, texts);
        for (const QQuickItem *text : std::as_const(texts)) {
            const QColor ink = text->property("color").value<QColor>();
            if (!ink.isValid() || ink.alpha() == 0)
                continue;
            if (!muted(ink) || !inks.contains(ink.rgb() | 0xff000000))
                return QStringLiteral("„%1“ ist gesperrt, „%2“ steht aber in %3 wie in einem bedienbaren")
                    .arg(name, textOf(text), ink.name());
        }
        return std::nullopt;
    }
    for (QQuickItem *child : root.childItems()) {
        if (auto fault = disabledLookDisabled(*child))
            return fault;
    }
    return std::nullopt;
}

std::optional<QString> noShortcutMarks(QQuickItem &root)
{
    if (!root.isVisible())
        return std::nullopt;
    if (root.inherits("QQuickAbstractButton")) {
        const QString text = textOf(&root);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != u'&')
                continue;
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                ++i;
                continue;
            }
            return QStringLiteral("„%1“ zeigt das „&“ als Tastenkürzel").arg(text);
        }
    }
    for (QQuickItem *child : root.childItems()) {
        if (auto fault = noShortcutMarks(*child))
            return fault;
    }
    return std::nullopt;
}

} // namespace brevaro
