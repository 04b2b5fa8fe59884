#include "ui/StatusLabels.h"

#include "ui/AppColors.h"

#include <array>
#include <optional>
#include <utility>

namespace brevaro {
namespace {

using Row = std::pair<std::u16string_view, std::u16string_view>;

constexpr std::array<Row, 23> statusLabels{{
    {u"active", u"Aktiv"},
    // A training plan the coach replaced or the user ended.
    {u"completed", u"Abgeschlossen"},
    {u"ended", u"Beendet"},
    {u"normal", u"Normal"},
    {u"attention", u"Hinweis"},
    {u"urgent", u"Dringend"},
    {u"connected", u"Verbunden"},
    {u"ready", u"Bereit"},
    {u"demo", u"Demo"},
    {u"demo_ready", u"Demo bereit"},
    {u"demo_read_only", u"Demo · nur lesen"},
    {u"disabled", u"Deaktiviert"},
    {u"not_configured", u"Nicht konfiguriert"},
    {u"not_connected", u"Nicht verbunden"},
    {u"consent_required", u"Freigabe nötig"},
    {u"approval_required", u"Genehmigung nötig"},
    {u"waiting_for_device", u"Gerät fehlt"},
    {u"data_sharing_required", u"Datenfreigabe nötig"},
    {u"initial_sync", u"Erstsynchronisierung"},
    {u"syncing_history", u"Erstsynchronisierung"},
    {u"syncing", u"Synchronisierung läuft"},
    {u"needs_resync", u"Neusynchronisierung nötig"},
    {u"resyncing", u"Neusynchronisierung läuft"},
}};

constexpr std::array<Row, 5> mealLabels{{
    {u"breakfast", u"Frühstück"},
    {u"lunch", u"Mittagessen"},
    {u"dinner", u"Abendessen"},
    {u"snack", u"Snack"},
    {u"daily", u"Tagesbilanz"},
}};

constexpr std::array<Row, 2> sourceLabels{{
    {u"apple_health", u"Apple Health"},
    {u"bosch_flow", u"Bosch eBike Flow"},
}};

constexpr std::array<Row, 5> unitLabels{{
    {u"count", u""},
    {u"category", u""},
    {u"count/min", u"pro Minute"},
    {u"score", u"Punkte"},
    {u"degC", u"°C"},
}};

constexpr std::array<std::u16string_view, 4> greenCodes{u"connected", u"ready", u"demo", u"demo_ready"};
constexpr std::array<std::u16string_view, 9> orangeCodes{
    u"consent_required", u"approval_required", u"waiting_for_device", u"data_sharing_required",
    u"initial_sync", u"syncing", u"syncing_history", u"needs_resync", u"resyncing"};

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

template <std::size_t N>
std::optional<QString> find(const std::array<Row, N> &table, const QString &code)
{
    for (const auto &[key, label] : table) {
        if (code == view(key))
            return view(label).toString();
    }
    return std::nullopt;
}

template <std::size_t N>
QString lookUp(const std::array<Row, N> &table, const QString &code)
{
    return find(table, code).value_or(capitalizedWords(code));
}

template <std::size_t N>
bool contains(const std::array<std::u16string_view, N> &codes, const QString &code)
{
    for (const auto key : codes) {
        if (code == view(key))
            return true;
    }
    return false;
}

} // namespace

QString capitalizedWords(const QString &code)
{
    QString text = code;
    text.replace(u'_', u' ');
    bool wordStart = true;
    for (QChar &c : text) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // QChar's case mapping is Unicode's, not the locale's.
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

QString statusLabel(const QString &code)
{
    return lookUp(statusLabels, code);
}

QColor statusColor(const QString &code)
{
    if (contains(greenCodes, code))
        return AppColors::accentGreen();
    if (contains(orangeCodes, code))
        return AppColors::warningOrange();
    return AppColors::secondaryText();
}

QColor StatusLabelsQml::background(const QString &code)
{
    return withOpacity(statusColor(code), 0.14);
}

QString mealTypeLabel(const QString &code)
{
    return lookUp(mealLabels, code);
}

QString sourceLabel(const QString &source)
{
    return lookUp(sourceLabels, source);
}

QString unitLabel(const QString &unit)
{
    return find(unitLabels, unit).value_or(unit);
}

} // namespace brevaro
