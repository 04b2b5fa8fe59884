#include "ui/AppStyle.h"

#include "ui/AppColors.h"

#include "model/WholeFile.h"

#include <QDir>
#include <QGuiApplication>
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
    // In the program's own cache folder, not the shared temporary one: written whole at every
    // start (a reader sees the old or the new file), so nothing is left over however the program
    // ended.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = folder + QStringLiteral("/controls.conf");
    if (QDir().mkpath(folder) && writeWholeFile(path, text.toUtf8()))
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

void applyPalette(QQuickWindow &window, const QPalette &palette)
{
    window.setColor(palette.color(QPalette::Window));
    // The window's palette (its QML "palette" group) is what its controls inherit.
    auto *quickPalette = window.property("palette").value<QObject *>();
    if (!quickPalette)
        return;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    QObject *disabled = quickPalette->property("disabled").value<QObject *>();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const char *key = roles.valueToKey(role);
        if (role == QPalette::NoRole || !key)
            continue;
        QByteArray name(key);
        name[0] = char(QChar::toLower(uint(name[0])));
        quickPalette->setProperty(name.constData(), palette.color(QPalette::Active, QPalette::ColorRole(role)));
        if (disabled)
            disabled->setProperty(name.constData(), palette.color(QPalette::Disabled, QPalette::ColorRole(role)));
    }
}

} // namespace brevaro
