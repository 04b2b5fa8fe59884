#pragma once

#include "model/AccountRecords.h"
#include "model/FitnessRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"

#include <QColor>
#include <QDate>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The rules the overview, the measurements grid and the metric detail share: which metrics show,
// their symbols, labels and colours, and which single value a card shows.
namespace brevaro::dashboard {

// Tiles the overview always shows, then those shown once the summary has a value for them.
extern const QStringList primaryMetrics;
extern const QStringList optionalMetrics;
// Metrics the overview takes from the server's daily totals.
extern const QStringList overviewDailyMetrics;
// Metrics the grid and the metric detail load as daily totals.
extern const QStringList dailyTotalMetrics;

// First letter of every blank-separated word upper case, the rest lower case ("bosch_flow" ->
// "Bosch_flow").
QString capitalized(const QString &text);

// Symbol of a metric key or connector name on the overview.
QString overviewSymbolName(const QString &key);
// Symbol of a metric on the measurements grid (substring rules).
QString metricSymbolName(const QString &key);
// "Nahrung" for food energy, else the catalogue label, else the key in words.
QString metricLabel(const QString &key, const std::optional<MetricDefinition> &definition);
// Primary tiles, then the optional ones the summary has a value for.
QStringList visibleMetrics(const std::optional<HealthSummary> &summary);
// First blank-separated piece of the display name; empty without user.
QString firstName(const std::optional<TorvaneUser> &user);
// The user's VO2max band, when the fitness overview is loaded.
std::optional<QString> vo2maxBand(const std::optional<FitnessOverview> &fitness);
// Colour of a metric's numbers: only VO2max follows the user's band.
QColor metricValueColor(const QString &key, const std::optional<QString> &band);

// A daily metric without a total of today shows 0 "today".
Measurement dailyPlaceholder(const QString &key, Timestamp now);
// The text a card shows for a value: its text when it has one, else number and unit.
QString valueText(const Measurement &measurement);
bool startsOnDay(const Measurement &measurement, QDate day, const QTimeZone &zone);

// The value of a non-daily metric: the summary's latest, else the first stored one.
std::optional<Measurement> latestValue(const QString &key, const std::optional<HealthSummary> &summary,
                                       const std::vector<Measurement> &measurements);
// The value of a daily metric: the first of `series` dated today, else the placeholder.
Measurement todaysValue(const QString &key, const std::vector<Measurement> &series, Timestamp now,
                        const QTimeZone &zone);

// The median of the finite numbers; none when there are none.
std::optional<double> median(std::vector<double> values);
struct SourceMedian
{
    QString label;
    double median = 0;
};
// VO2max only: "Alle Quellen" first, then one entry per source in label order.
std::vector<SourceMedian> sourceMedians(const QString &key, const std::vector<Measurement> &values);

// The battery gauge: charge colour, filled share (0…1) and its spoken name.
QColor batteryChargeColor(double level);
double batteryFill(double level);
QString batteryAccessibleName(double level);

} // namespace brevaro::dashboard
