#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <span>

namespace brevaro {

// One screen the tab bar or the "Mehr" menu can open. A screen without a component is shown as
// a placeholder until its feature lands: giving it a component and its view-model's factory
// (BrevaroApp::registerScreenModels) is the whole change. The screenshot command and its tests
// (--list-screens) read this table too.
struct ScreenEntry
{
    const char16_t *id;
    const char16_t *title;
    // "qrc:/qt/qml/…" of the screen's QML file; empty for a placeholder.
    const char16_t *component;
    // The demo data fills a list of the screen: its screenshot fails when it shows no row.
    bool demoRows = false;
    // Initial properties of the screen (the data screen's section).
    const char16_t *section = u"";
};

std::span<const ScreenEntry> screenEntries();
const ScreenEntry *findScreen(QStringView id);

// The catalog as QML sees it: what to load for a screen id.
class ScreenCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)

public:
    using QObject::QObject;

    static QString placeholderText() { return QStringLiteral("Wird in einer späteren Version ergänzt."); }
    // {id, title, component (URL, empty for a placeholder), section}; empty map for an unknown id.
    Q_INVOKABLE static QVariantMap screen(const QString &id);
    Q_INVOKABLE static QStringList screenIds();
    // What a screen host loads: the screen's component, or the placeholder with the title.
    Q_INVOKABLE static QUrl source(const QString &id);
    // The placeholder's title, or the screen's view-model as its required property `model`, made
    // for and owned by `owner` (the page that shows it).
    Q_INVOKABLE static QVariantMap initialProperties(const QString &id, QObject *owner = nullptr);

    // Makes a screen's view-model; `section` is the entry's section (the data screen's part).
    using ModelFactory = std::function<QObject *(const QString &section, QObject *owner)>;
    // Set once in main() by the features whose screens have view-models.
    static void setModelFactory(const QString &id, ModelFactory factory);
};

} // namespace brevaro
