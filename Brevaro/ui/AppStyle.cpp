#include "ui/AppStyle.h"

#include "ui/AppColors.h"

#include "model/WholeFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <QFile>
#include <QMetaEnum>
#include <QStandardPaths>

namespace brevaro {

QPalette appPalette(ColorTheme theme)
{
    const bool dark = theme == ColorTheme::dark;
    const QColor surface = dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(0xff, 0xff, 0xff);
    const QColor face = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xec, 0xec, 0xef);
    const QColor text = dark ? QColor(Qt::white) : QColor(0x1c, 0x1c, 0x1e);
    const QColor secondary = dark ? QColor(0xae, 0xae, 0xb2) : AppColors::secondaryText();
    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, face);
    palette.setColor(QPalette::ToolTipBase, face);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::Midlight, face);
    palette.setColor(QPalette::Mid, dark ? face.lighter(140) : QColor(0xc6, 0xc6, 0xc8));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 0x40));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    // Basic fills highlighted (prominent) buttons with Dark and writes on them in BrightText.
    palette.setColor(QPalette::Dark, AppColors::accentGreen());
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, AppColors::accentGreen());
    // Text on the highlight (a text selection) and on a highlighted list row (a combo box's current
    // or hovered item, a menu's), which Basic draws on Light: the text colour, on a green tint.
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Light, dark ? face.lighter(125) : QColor(0xd5, 0xf1, 0xe4));
    palette.setColor(QPalette::Link, AppColors::accentGreen());
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        palette.setColor(QPalette::Disabled, role, secondary);
    // A disabled prominent button loses its accent face: grey like any disabled button.
    palette.setColor(QPalette::Disabled, QPalette::Dark, face);
    return palette;
}

namespace {

// The file is made anew from the app's colours at every start, before the window's first frame:
// a start that finds it as it would write it leaves it alone, and a write does not wait for the
// disk (the next start compares it again and mends a file that a crash cut short).
bool keepControlsConfiguration(const QString &path, const QByteArray &content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == content.size() && current.readAll() == content)
        return true;
    return writeWholeFileUnsynced(path, content);
}

} // namespace

void useAppStyle(ColorTheme theme)
{
    // The controls read their style and palette from a configuration file once, when the first
    // QML that uses them loads; it is written from the app's colours so that they stay the one
    // source.
    const QPalette palette = appPalette(theme);
    QString text = QStringLiteral("[Controls]\nStyle=Basic\n\n[Basic]\n");
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = QPalette::ColorRole(role);
            if (role == QPalette::NoRole || !roles.valueToKey(role))
                continue;
            const QString prefix = group == QPalette::Active ? QStringLiteral("Palette\\")
                                                             : QStringLiteral("Palette\\") + QLatin1String(groups.valueToKey(group)) + u'\\';
            text += prefix + QLatin1String(roles.valueToKey(role)) + u'=' + palette.color(group, colorRole).name(QColor::HexArgb) + u'\n';
        }
    }
    // In the program's own cache folder, not the shared temporary one, so nothing is left over
    // however the program ended.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = folder + QStringLiteral("/controls.conf");
    if (QDir().mkpath(folder) && keepControlsConfiguration(path, text.toUtf8()))
        qputenv("QT_QUICK_CONTROLS_CONF", QFile::encodeName(path));
    // The style is named here rather than through QQuickStyle so that the controls library is
    // loaded with the first control, after the splash's first frame, not with the program.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
}

} // namespace brevaro

namespace brevaro {

void applyColorTheme(ColorTheme theme)
{
    AppColors::keepDesktopPalette();
    AppColors::setTheme(theme);
    // Controls created from now on and every shown window take the palette at once.
    const QPalette palette = appPalette(theme);
    QGuiApplication::setPalette(palette);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            applyPalette(*quick, palette);
    }
}

namespace {

// The active and disabled colour groups of the QML "palette" of `holder` (a window, a control); none
// for an item without one.
QList<QPair<QPalette::ColorGroup, QObject *>> quickColorGroups(const QObject &holder)
{
    auto *active = holder.property("palette").value<QObject *>();
    if (!active)
        return {};
    QList<QPair<QPalette::ColorGroup, QObject *>> groups{{QPalette::Active, active}};
    if (auto *disabled = active->property("disabled").value<QObject *>())
        groups.append({QPalette::Disabled, disabled});
    return groups;
}

// Calls `use` with each colour role and the name of its property in a QML colour group ("windowText").
template <class Use>
void forEachQuickRole(Use use)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const char *key = roles.valueToKey(role);
        if (role == QPalette::NoRole || !key)
            continue;
        QByteArray name(key);
        name[0] = char(QChar::toLower(uint(name[0])));
        use(QPalette::ColorRole(role), name.constData());
    }
}

// Writes `palette` into the QML "palette" of `holder`.
void setQuickPalette(QObject &holder, const QPalette &palette)
{
    for (const auto &[group, colors] : quickColorGroups(holder))
        forEachQuickRole([&](QPalette::ColorRole role, const char *name) { colors->setProperty(name, palette.color(group, role)); });
}

// The colours of the QML "palette" of `holder`.
QPalette quickPaletteOf(const QObject &holder)
{
    QPalette palette;
    for (const auto &[group, colors] : quickColorGroups(holder)) {
        forEachQuickRole([&](QPalette::ColorRole role, const char *name) {
            palette.setColor(group, role, colors->property(name).value<QColor>());
        });
    }
    return palette;
}

// Every control from `item` down takes `after`'s colour for each role that still has `before`'s.
void followPalette(QQuickItem &item, const QPalette &before, const QPalette &after)
{
    for (const auto &[group, colors] : quickColorGroups(item)) {
        forEachQuickRole([&](QPalette::ColorRole role, const char *name) {
            const QColor old = before.color(group, role);
            if (old != after.color(group, role) && colors->property(name).value<QColor>() == old)
                colors->setProperty(name, after.color(group, role));
        });
    }
    for (QQuickItem *child : item.childItems())
        followPalette(*child, before, after);
}

// The popups of a window (dialogs, menus, a combo box's list), open or not: each belongs to the item
// that declares it.
void collectPopupsOf(QQuickItem *item, QList<QObject *> &popups)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickPopup") && !popups.contains(child))
            popups << child;
    }
    for (QQuickItem *child : item->childItems())
        collectPopupsOf(child, popups);
}

} // namespace

void applyPalette(QQuickWindow &window, const QPalette &palette)
{
    window.setColor(palette.color(QPalette::Window));
    const QPalette before = quickPaletteOf(window);
    // The window's palette (its QML "palette" group) is what its controls inherit.
    setQuickPalette(window, palette);
    // A popup follows the window's palette, but the controls in it (a dialog's title, a menu's
    // entries) keep the one they were made with: give them the new colours where they still show
    // the old ones, and leave a colour of their own (a red menu entry) alone.
    QList<QObject *> popups;
    collectPopupsOf(window.contentItem(), popups);
    for (QObject *popup : std::as_const(popups)) {
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        if (QQuickItem *shown = content ? content->parentItem() : nullptr)
            followPalette(*shown, before, palette);
    }
}

} // namespace brevaro
