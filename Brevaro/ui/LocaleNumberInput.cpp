/*
 * Turns typed text into a rounded number in the app's locale and back into text, and keeps one
 * field's text, value and acceptability in step. The free functions do the reading and writing,
 * and LocaleNumberInput calls them with its fraction-digit limits and appLocale(). edit keeps the
 * typed text and moves the value only when that text parses. setValue, commit and every format
 * setter rewrite the text from the value through formatted(). setText is the one place where text
 * and acceptable change, so textChanged fires only when either really differs.
 */
#include "ui/LocaleNumberInput.h"

#include "ui/AppLocale.h"

#include <algorithm>
#include <cmath>

namespace brevaro {
namespace {

double roundedTo(double value, int fractionDigits)
{
    // Rounds half away from zero at the given digit count: 12.3456 with 2 digits scales to
    // 1234.56, rounds to 1235 and gives 12.35. If value * scale overflows, the result is not
    // finite and the unrounded value is returned.
    const double scale = std::pow(10.0, fractionDigits);
    const double rounded = std::round(value * scale) / scale;
    // Beyond the scale's precision the value has no fraction digits to lose.
    return std::isfinite(rounded) ? rounded : value;
}

int clampedDigits(int digits)
{
    // Keeps every digit count between 0 and 6, so a negative or huge request cannot push pow out
    // of range; 9 becomes 6 and -1 becomes 0.
    return std::clamp(digits, 0, 6);
}

} // namespace

std::optional<double> parseLocaleNumber(QStringView text, int maxFractionDigits, const QLocale &locale)
{
    const QString trimmed = text.trimmed().toString();
    // Blank text counts as 0 rather than as a failure, so clearing a field sets the value to zero
    // and the text stays acceptable.
    if (trimmed.isEmpty())
        return 0.0;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // Retries with a point as the decimal separator only when the locale read failed, the text has
    // no locale decimal point and it holds exactly one '.'. With a German locale, "12.5" fails the
    // first read and is retried as "12,5".
    if (!ok && !trimmed.contains(locale.decimalPoint()) && trimmed.count(u'.') == 1) {
        QString withPoint = trimmed;
        withPoint.replace(u'.', locale.decimalPoint());
        value = locale.toDouble(withPoint, &ok);
    }
    // Text that is no number, or that reads as infinity or NaN, is rejected, so edit never stores
    // a non-finite value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return roundedTo(value, clampedDigits(maxFractionDigits));
}

QString formatLocaleNumber(double value, int minFractionDigits, int maxFractionDigits, const QLocale &locale)
{
    const int most = clampedDigits(maxFractionDigits);
    const int least = std::min(clampedDigits(minFractionDigits), most);
    // Writes exactly `most` fraction digits and then strips trailing zeros down to `least`. With
    // min 1 and max 3 in German, 2.5 gives "2,500", trimmed to "2,5". With min 0 and max 2, 3.0
    // gives "3,00"; once the digits are gone the point goes too, leaving "3".
    QString text = locale.toString(roundedTo(value, most), 'f', most);
    const QString point = locale.decimalPoint();
    const qsizetype pointAt = text.lastIndexOf(point);
    // With zero fraction digits no decimal point is written, so there is nothing to trim.
    if (pointAt < 0)
        return text;
    qsizetype end = text.size();
    while (end > pointAt + point.size() + least && text.at(end - 1) == u'0')
        --end;
    if (end == pointAt + point.size())
        end = pointAt;
    text.truncate(end);
    // "-0" after rounding a tiny negative value.
    if (text == u'-' + locale.toString(0))
        text = locale.toString(0);
    return text;
}

LocaleNumberInput::LocaleNumberInput(QObject *parent) : QObject(parent)
{
    // The starting text follows the default limits (0 to 2 digits), so it is the locale's zero.
    m_text = formatLocaleNumber(0, m_minFraction, m_maxFraction, appLocale());
}

void LocaleNumberInput::setValue(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Rounds to the current maximum so the value equals what the field will show. The text is
    // rewritten even when the value is unchanged, which replaces a half-typed entry.
    value = roundedTo(value, m_maxFraction);
    const bool changed = value != m_value;
    m_value = value;
    setText(formatted(), true);
    if (changed)
        Q_EMIT valueChanged();
}

void LocaleNumberInput::setMinimumFractionDigits(int digits)
{
    digits = clampedDigits(digits);
    if (digits == m_minFraction)
        return;
    m_minFraction = digits;
    // Raising the minimum above the maximum lifts the maximum too, so m_minFraction <=
    // m_maxFraction holds. The maximum only grows here, so the value needs no new rounding, only a
    // new format.
    m_maxFraction = std::max(m_maxFraction, m_minFraction);
    Q_EMIT formatChanged();
    commit();
}

void LocaleNumberInput::setMaximumFractionDigits(int digits)
{
    digits = clampedDigits(digits);
    if (digits == m_maxFraction)
        return;
    m_maxFraction = digits;
    m_minFraction = std::min(m_minFraction, m_maxFraction);
    Q_EMIT formatChanged();
    // Lowering the maximum can drop digits, so the value is rounded again through setValue, which
    // also rewrites the text and may emit valueChanged.
    setValue(m_value);
}

void LocaleNumberInput::edit(const QString &text)
{
    const std::optional<double> parsed = parseLocaleNumber(text, m_maxFraction, appLocale());
    // The typed text stays as the field's text, and acceptable only records whether it parsed.
    // Text that does not parse leaves the value as it was.
    setText(text, parsed.has_value());
    if (!parsed || *parsed == m_value)
        return;
    m_value = *parsed;
    Q_EMIT valueChanged();
    // Only this path emits valueEdited, after valueChanged; setValue never does.
    Q_EMIT valueEdited(m_value);
}

void LocaleNumberInput::commit()
{
    setText(formatted(), true);
}

void LocaleNumberInput::setGrouping(bool grouping)
{
    if (grouping == m_grouping)
        return;
    m_grouping = grouping;
    Q_EMIT formatChanged();
    commit();
}

QString LocaleNumberInput::formatted() const
{
    QLocale locale = appLocale();
    // Turning grouping off drops only the group separator, on a copy of the app locale; the
    // decimal point stays.
    if (!m_grouping)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return formatLocaleNumber(m_value, m_minFraction, m_maxFraction, locale);
}

void LocaleNumberInput::setText(QString text, bool acceptable)
{
    if (text == m_text && acceptable == m_acceptable)
        return;
    m_text = std::move(text);
    m_acceptable = acceptable;
    Q_EMIT textChanged();
}

} // namespace brevaro
