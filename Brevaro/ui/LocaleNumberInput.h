#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevaro {

// What a user typed into a number field, read in `locale` (German: "1.234,5"). A point is also
// taken as the decimal separator when the text has no comma and cannot be a grouped number, as a
// keyboard without a comma key types it ("12.5"). Empty or blank text is 0. Nothing for text
// that is no finite number. More than `maxFractionDigits` digits are rounded away, so the value
// is always the one the field shows.
std::optional<double> parseLocaleNumber(QStringView text, int maxFractionDigits, const QLocale &locale);

// `value` with between `minFractionDigits` and `maxFractionDigits` fraction digits (trailing
// zeros dropped down to the minimum), grouped as the locale groups: "1.234,5".
QString formatLocaleNumber(double value, int minFractionDigits, int maxFractionDigits, const QLocale &locale);

// The state of one number field: the text as typed and the value it stands for. Typing keeps the
// text as it is and updates the value whenever the text reads as a number; leaving the field
// writes the value back in its formatted form. Numbers follow the app's locale.
class LocaleNumberInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool acceptable READ acceptable NOTIFY textChanged)
    Q_PROPERTY(int minimumFractionDigits READ minimumFractionDigits WRITE setMinimumFractionDigits NOTIFY formatChanged)
    Q_PROPERTY(int maximumFractionDigits READ maximumFractionDigits WRITE setMaximumFractionDigits NOTIFY formatChanged)
    // Whether the shown value groups its digits ("1.985"); off for years.
    Q_PROPERTY(bool grouping READ grouping WRITE setGrouping NOTIFY formatChanged)

public:
    explicit LocaleNumberInput(QObject *parent = nullptr);

    double value() const { return m_value; }
    // From outside (a reset of the form): the text becomes the formatted value.
    void setValue(double value);
    QString text() const { return m_text; }
    // Whether the text as typed reads as a number.
    bool acceptable() const { return m_acceptable; }
    int minimumFractionDigits() const { return m_minFraction; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maxFraction; }
    void setMaximumFractionDigits(int digits);
    bool grouping() const { return m_grouping; }
    void setGrouping(bool grouping);

    // The user changed the text.
    Q_INVOKABLE void edit(const QString &text);
    // The user left the field: the text shows the value again.
    Q_INVOKABLE void commit();

Q_SIGNALS:
    void valueChanged();
    void textChanged();
    void formatChanged();
    // Only edits by the user, not setValue.
    void valueEdited(double value);

private:
    void setText(QString text, bool acceptable);
    QString formatted() const;

    double m_value = 0;
    QString m_text;
    bool m_acceptable = true;
    int m_minFraction = 0;
    int m_maxFraction = 2;
    bool m_grouping = true;
};

} // namespace brevaro
