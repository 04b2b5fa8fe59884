#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// The font that draws the symbols (Debian fonts-material-design-icons-iconfont).
inline constexpr auto symbolFontFamily = "Material Icons";

// The glyph of the Material icon font for a symbol name the screens use; empty when unknown.
QString symbolGlyph(QStringView name);

class SymbolsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbols)
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    static QString fontFamily() { return QString::fromLatin1(symbolFontFamily); }
    Q_INVOKABLE static QString glyph(const QString &name) { return symbolGlyph(name); }
};

} // namespace brevaro
