#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// Server codes as German words. Codes are compared exactly; an unknown code is shown with
// underscores as blanks and every word capitalised, never hidden.

// "in_review" -> "In Review", independent of the locale.
QString capitalizedWords(const QString &code);

QString statusLabel(const QString &code);
QColor statusColor(const QString &code);
QString mealTypeLabel(const QString &code);

// Where a value came from, as every screen names it: "apple_health" is "Apple Health",
// "bosch_flow" "Bosch eBike Flow", any other source capitalised word by word.
QString sourceLabel(const QString &source);

// The German label of a unit text from the server or the health store: a count ("count") and a
// category have none, "count/min" is "pro Minute", "score" "Punkte", "degC" "°C"; any other unit
// ("kg", "bpm", "%") stays as it is.
QString unitLabel(const QString &unit);

class StatusLabelsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusLabels)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString label(const QString &code) { return statusLabel(code); }
    Q_INVOKABLE static QColor color(const QString &code) { return statusColor(code); }
    // The pill's capsule: the status colour at 14 % opacity.
    Q_INVOKABLE static QColor background(const QString &code);
    Q_INVOKABLE static QString mealType(const QString &code) { return mealTypeLabel(code); }
};

} // namespace brevaro
