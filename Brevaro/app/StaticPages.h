#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// The fixed content of the two static pages of the "Mehr" menu: "Architektur" and
// "Quellen & Methodik".
class StaticPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList architectureSteps READ architectureSteps CONSTANT)
    Q_PROPERTY(QString architectureNote READ architectureNote CONSTANT)
    Q_PROPERTY(QString noteGlyph READ noteGlyph CONSTANT)
    Q_PROPERTY(QVariantList sourceSections READ sourceSections CONSTANT)
    Q_PROPERTY(QString linkGlyph READ linkGlyph CONSTANT)

public:
    using QObject::QObject;

    // {number, glyph, title, text} per step.
    static QVariantList architectureSteps();
    static QString architectureNote();
    static QString noteGlyph();
    // {header, entries}; each entry {kind: "label"|"text"|"footnote"|"link", text, url}.
    static QVariantList sourceSections();
    static QString linkGlyph();

    Q_INVOKABLE static void openExternal(const QUrl &url);
};

} // namespace brevaro
