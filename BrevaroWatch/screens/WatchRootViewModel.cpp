/*
 * Builds the watch root screen's row lists and property values from the store's status snapshot.
 * The constructor subscribes to the store's changed signal and rebuilds once. Each rebuild
 * replaces the metrics, training and targets lists as a whole and then emits one changed signal.
 * The scalar getters read the snapshot again on every call. Because the store is held through a
 * QPointer, they fall back to empty text or false once the store is destroyed.
 */
#include "screens/WatchRootViewModel.h"

#include "connection/WatchStore.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/Symbols.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace brevaro {

namespace {

QString glyph(const QString &symbol)
{
    return symbolGlyph(symbol);
}

QString startText(Timestamp start)
{
    // The Timestamp is turned into milliseconds since the epoch and read as UTC, then shown in the
    // device's local zone with the abbreviated date style and the shortened time style.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count(), Qt::UTC);
    return formatDateTime(time.toLocalTime(), DateStyle::Abbreviated, TimeStyle::Shortened);
}

} // namespace

// The story view model is built over the store's adventure store and keeps its own rebuild cycle.
// This model only follows the status store's changed signal.
WatchRootViewModel::WatchRootViewModel(WatchStore &store, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_stories(store.adventures())
{
    connect(&store, &WatchStore::changed, this, &WatchRootViewModel::rebuild);
    // Fills the row lists once, so the screen has content before the store's first change.
    rebuild();
}

QString WatchRootViewModel::targetText(double value, const QString &unit)
{
    // NaN fails every comparison, so negating `value > 0` sends it to the placeholder together
    // with 0 and negative values.
    if (!(value > 0))
        return QStringLiteral("Noch nicht berechnet");
    // %.0f rounds to a whole number: 2412.6 with "kcal" gives "2413 kcal".
    return QString::asprintf("%.0f", value) + u' ' + unit;
}

void WatchRootViewModel::rebuild()
{
    if (!m_store)
        return;
    const BrevaroWatchSnapshot &snapshot = m_store->snapshot();
    std::vector<WatchValueRow> metrics;
    for (const WatchMetricSnapshot &metric : snapshot.metrics) {
        // Keeps the snapshot's order and stops after shownMetrics (6) rows; later snapshot metrics
        // are dropped.
        if (metrics.size() == std::size_t(shownMetrics))
            break;
        metrics.push_back({metric.key, glyph(metric.symbol), metric.label, formatValue(metric.value, metric.unit)});
    }
    m_metrics.setRows(std::move(metrics));

    std::vector<WatchTrainingRow> training;
    for (const WatchTrainingSnapshot &entry : snapshot.training) {
        // A missing scheduled start leaves the start text empty, which means no date line.
        // Duration minutes become seconds for formatDuration, so 45 minutes is passed as 2700 and
        // then joined with the intensity by a middle dot.
        training.push_back({entry.identity(), entry.title,
                            entry.scheduledStart ? startText(*entry.scheduledStart) : QString(),
                            formatDuration(double(entry.durationMinutes) * 60) + QStringLiteral(" · ") + entry.intensity});
    }
    m_training.setRows(std::move(training));

    // The four nutrition targets are always listed in this order, even when the snapshot has no
    // value yet; such a row then shows the placeholder text.
    std::vector<WatchValueRow> targets{
        {QStringLiteral("calories"), glyph(QStringLiteral("flame.fill")), QStringLiteral("Kalorien"),
         targetText(snapshot.calorieTarget, QStringLiteral("kcal"))},
        {QStringLiteral("protein"), glyph(QStringLiteral("fork.knife")), QStringLiteral("Protein"),
         targetText(snapshot.proteinTarget, QStringLiteral("g"))},
        {QStringLiteral("carbs"), glyph(QStringLiteral("leaf.fill")), QStringLiteral("Kohlenhydrate"),
         targetText(snapshot.carbTarget, QStringLiteral("g"))},
        {QStringLiteral("fat"), glyph(QStringLiteral("drop.fill")), QStringLiteral("Fett"),
         targetText(snapshot.fatTarget, QStringLiteral("g"))},
    };
    // VO₂max gets a row only when the snapshot carries a value, and a present value of 0 still
    // reads as the placeholder.
    if (snapshot.vo2max) {
        targets.push_back({QStringLiteral("vo2max"), glyph(QStringLiteral("lungs.fill")), QStringLiteral("VO₂max"),
                           targetText(*snapshot.vo2max, QStringLiteral("mL/kg/min"))});
    }
    m_targets.setRows(std::move(targets));
    // One signal covers every scalar property, because all of them read the same snapshot.
    Q_EMIT changed();
}

QString WatchRootViewModel::subtitle() const
{
    const QString name = m_store ? m_store->snapshot().displayName : QString();
    // Falls back to "Companion" both when the store is gone and when the display name is empty.
    return name.isEmpty() ? QStringLiteral("Companion") : name;
}

bool WatchRootViewModel::refreshing() const
{
    return m_store && m_store->isRefreshing();
}

bool WatchRootViewModel::showsFitness() const
{
    return m_store && m_store->snapshot().fitnessScore.has_value();
}

QString WatchRootViewModel::fitnessScore() const
{
    // showsFitness already tests the store pointer, so the dereference runs only when both a store
    // and a score are present.
    return showsFitness() ? QString::number(*m_store->snapshot().fitnessScore) : QString();
}

bool WatchRootViewModel::showsFitnessAge() const
{
    return m_store && m_store->snapshot().fitnessAge.has_value();
}

QString WatchRootViewModel::fitnessAge() const
{
    return showsFitnessAge() ? QString::number(*m_store->snapshot().fitnessAge) : QString();
}

bool WatchRootViewModel::showsAlert() const
{
    return m_store && !m_store->snapshot().alerts.empty();
}

QString WatchRootViewModel::alertTitle() const
{
    // Only the first alert in the snapshot is shown; any later ones are not read here.
    return showsAlert() ? m_store->snapshot().alerts.front().title : QString();
}

QString WatchRootViewModel::alertNextStep() const
{
    return showsAlert() ? m_store->snapshot().alerts.front().nextStep : QString();
}

QColor WatchRootViewModel::alertColor() const
{
    // Severity must equal "high" exactly. Any other value, or no alert at all, gets the second
    // colour.
    const bool high = showsAlert() && m_store->snapshot().alerts.front().severity == u"high";
    return high ? QColor(QStringLiteral("#ff3b30")) : QColor(QStringLiteral("#ff9500"));
}

QString WatchRootViewModel::connectionText() const
{
    return m_store ? m_store->connectionText() : QString();
}

void WatchRootViewModel::refresh()
{
    // The result comes back through the store's changed signal, which runs rebuild and so re-emits
    // changed for refreshing and the rows.
    if (m_store)
        m_store->requestRefresh();
}

} // namespace brevaro
