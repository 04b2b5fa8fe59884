/*
 * Builds a list of named renderings of the shared QML components, each pairing a component's URL
 * and a width of 390 with at most one property value, most often a model filled with demo data.
 * The constructor creates each model as a child of the gallery. The demo data built here derives
 * only from `now` and `zone`, so the same inputs give the same entries. Most components appear in
 * an empty, a single-value and a full variant, and some have extra edge cases such as dense data,
 * a long legend or invalid input.
 */
#include "ui/ComponentGallery.h"

#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/AppUpdateSectionModel.h"
#include "ui/DateTimePickerModel.h"
#include "ui/LocaleNumberInput.h"
#include "ui/MetricLineChartModel.h"
#include "ui/NutritionTrendChartModel.h"
#include "ui/RiskBannerModel.h"
#include "ui/TrainingProgressChartModel.h"

#include <QDateTime>

#include <cmath>

namespace brevaro {
namespace {

// Start and end at the same instant, so each value is a single reading; the index keeps ids unique
// within a series.
Measurement measurement(int index, Timestamp at, double value, const QString &unit)
{
    Measurement m;
    m.id = QStringLiteral("demo-%1").arg(index);
    m.metric = QStringLiteral("demo");
    m.value = value;
    m.unit = unit;
    m.startAt = at;
    m.endAt = at;
    m.source = QStringLiteral("demo");
    return m;
}

// Four weeks of a resting pulse, one value a day, newest first as a server might send them.
std::vector<Measurement> restingPulse(Timestamp now)
{
    using namespace std::chrono;
    std::vector<Measurement> values;
    for (int day = 0; day < 28; ++day) {
        // A slow wave between 54 and 62 with 3 added on every fifth day: day 0 gives 58 + 0 + 3 =
        // 61.
        const double wave = 58 + 4 * std::sin(day / 3.0) + (day % 5 == 0 ? 3 : 0);
        // Each value lies one hour before `now` on its day and is rounded to one decimal.
        values.push_back(measurement(day, now - days(day) - hours(1), std::round(wave * 10) / 10, QStringLiteral("bpm")));
    }
    return values;
}

// A day of heart rate, a value every 108 s: far more values than the chart has pixels.
std::vector<Measurement> heartRateDay(Timestamp now)
{
    using namespace std::chrono;
    std::vector<Measurement> values;
    for (int i = 0; i < 800; ++i) {
        // Indices 421 to 469 add 55, a short burst of activity in the middle of the day.
        const double activity = i > 420 && i < 470 ? 55 : 0;
        const double value = 64 + 10 * std::sin(i / 90.0) + 4 * std::sin(i * 1.7) + activity;
        // Oldest first: i = 0 lies 800 × 108 s = 86,400 s (24 h) before `now`, and i = 799 lies
        // 108 s before it.
        values.push_back(measurement(i, now - seconds(108 * (800 - i)), std::round(value), QStringLiteral("bpm")));
    }
    return values;
}

std::vector<Measurement> sleepMinutes(Timestamp now)
{
    using namespace std::chrono;
    std::vector<Measurement> values;
    for (int day = 0; day < 10; ++day)
        values.push_back(measurement(day, now - days(day), 380 + 45 * std::cos(day * 0.9), QStringLiteral("min")));
    return values;
}

NutritionSummary day(const QDate &date, double kcal)
{
    NutritionSummary summary;
    // The ISO date text "yyyy-MM-dd".
    summary.date = date.toString(Qt::ISODate);
    summary.caloriesKcal = kcal;
    return summary;
}

TrainingCheckin checkin(int index, Timestamp at, qint64 minutes, qint64 rpe)
{
    TrainingCheckin c;
    c.id = QStringLiteral("t%1").arg(index);
    c.planId = QStringLiteral("plan");
    c.completedAt = at;
    c.durationMin = minutes;
    c.rpe = rpe;
    return c;
}

CoachAlert alert(const QString &severity, const QString &title, const QString &value, std::optional<Timestamp> at,
                 const QString &nextStep)
{
    CoachAlert a;
    a.severity = severity;
    a.title = title;
    a.metric = QStringLiteral("demo");
    a.observedValue = value;
    a.observedAt = at;
    a.nextStep = nextStep;
    return a;
}

} // namespace

ComponentGallery::ComponentGallery(Timestamp now, const QTimeZone &zone, QObject *parent) : QObject(parent)
{
    using namespace std::chrono;
    // Captures by reference, which is sound only while the constructor runs, the only place these
    // lambdas are called.
    const auto metric = [&](const QString &label, std::vector<Measurement> values, QColor color) {
        auto *model = new MetricLineChartModel(this);
        model->setTimeZone(zone);
        model->setLabel(label);
        model->setColor(color);
        model->setMeasurements(std::move(values));
        return model;
    };
    // Each chart appears with no values, with a single value and with a full series.
    add(QStringLiteral("metric-line-chart-empty"), QStringLiteral("MetricLineChart"), "chart", metric(QStringLiteral("Ruhepuls"), {}, AppColors::accentGreen()));
    add(QStringLiteral("metric-line-chart-one"), QStringLiteral("MetricLineChart"), "chart", metric(QStringLiteral("Gewicht"), {measurement(0, now, 72.4, QStringLiteral("kg"))}, AppColors::accentGreen()));
    add(QStringLiteral("metric-line-chart-full"), QStringLiteral("MetricLineChart"), "chart", metric(QStringLiteral("Ruhepuls"), restingPulse(now), AppColors::accentGreen()));
    add(QStringLiteral("metric-line-chart-dense"), QStringLiteral("MetricLineChart"), "chart",
        metric(QStringLiteral("Herzfrequenz"), heartRateDay(now), AppColors::warningOrange()));
    add(QStringLiteral("metric-line-chart-durations"), QStringLiteral("MetricLineChart"), "chart", metric(QStringLiteral("Schlafdauer"), sleepMinutes(now), QColor(0x5c, 0x6b, 0xc0)));

    // Today as a date in `zone`, not in UTC; the nutrition days and the pickers count from it.
    const QDate today = QDateTime(toQDateTime(now)).toTimeZone(zone).date();
    const auto nutrition = [&](std::vector<NutritionSummary> values, double target) {
        auto *model = new NutritionTrendChartModel(this);
        model->setValues(std::move(values));
        model->setTarget(target);
        return model;
    };
    std::vector<NutritionSummary> week;
    for (int i = 0; i < 7; ++i)
        week.push_back(day(today.addDays(-i), 1850 + 260 * std::sin(i * 1.3)));
    add(QStringLiteral("nutrition-trend-empty"), QStringLiteral("NutritionTrendChart"), "chart", nutrition({}, 2200));
    add(QStringLiteral("nutrition-trend-one"), QStringLiteral("NutritionTrendChart"), "chart", nutrition({day(today, 1640)}, 0));
    add(QStringLiteral("nutrition-trend-full"), QStringLiteral("NutritionTrendChart"), "chart", nutrition(week, 2100));

    const auto training = [&](std::vector<TrainingCheckin> checkins) {
        auto *model = new TrainingProgressChartModel(this);
        model->setTimeZone(zone);
        model->setCheckins(std::move(checkins));
        return model;
    };
    std::vector<TrainingCheckin> checkins;
    const qint64 minutes[] = {30, 45, 25, 50, 40, 60, 35, 45};
    const qint64 rpes[] = {5, 6, 4, 7, 6, 8, 5, 6};
    for (int i = 0; i < 8; ++i)
        checkins.push_back(checkin(i, now - days(2 * i) - hours(10), minutes[i], rpes[i]));
    add(QStringLiteral("training-progress-empty"), QStringLiteral("TrainingProgressChart"), "chart", training({}));
    add(QStringLiteral("training-progress-one"), QStringLiteral("TrainingProgressChart"), "chart", training({checkin(0, now - hours(3), 40, 6)}));
    add(QStringLiteral("training-progress-full"), QStringLiteral("TrainingProgressChart"), "chart", training(checkins));
    // Every exertion level once: the legend takes more than one row.
    std::vector<TrainingCheckin> levels;
    for (int rpe = 1; rpe <= 10; ++rpe)
        levels.push_back(checkin(rpe, now - days(11 - rpe) - hours(10), 20 + 5 * rpe, rpe));
    add(QStringLiteral("training-progress-levels"), QStringLiteral("TrainingProgressChart"), "chart", training(levels));

    const auto banner = [&](CoachRisk risk) {
        auto *model = new RiskBannerModel(this);
        model->setTimeZone(zone);
        model->setRisk(std::move(risk));
        return model;
    };
    const QString disclaimer = QStringLiteral("Keine medizinische Diagnose. Bei Beschwerden ärztlichen Rat einholen.");
    add(QStringLiteral("risk-banner-empty"), QStringLiteral("RiskBanner"), "banner", banner(CoachRisk{false, {}, disclaimer}));
    // Flags the banner without alerts; it must directly follow that add, because it changes
    // whatever entry is last.
    m_entries.back().blank = true;
    add(QStringLiteral("risk-banner-one"), QStringLiteral("RiskBanner"), "banner", banner(CoachRisk{false,
                         {alert(QStringLiteral("attention"), QStringLiteral("Ruhepuls erhöht"), QStringLiteral("68 bpm"),
                                now - hours(5), QStringLiteral("Heute auf Erholung achten."))},
                         disclaimer}));
    add(QStringLiteral("risk-banner-full"), QStringLiteral("RiskBanner"), "banner", banner(CoachRisk{true,
                         {alert(QStringLiteral("urgent"), QStringLiteral("Blutdruck sehr hoch"),
                                QStringLiteral("182/118 mmHg"), now - hours(2),
                                QStringLiteral("Messung in Ruhe wiederholen und ärztlich abklären.")),
                          alert(QStringLiteral("attention"), QStringLiteral("Wenig Schlaf"), QString(), std::nullopt,
                                QStringLiteral("Heute früher ins Bett gehen."))},
                         disclaimer}));

    const auto section = [&](FixedAppUpdateSource::State state) {
        // Source and model are both children of the gallery, and the source gets its state before
        // the model reads it.
        auto *source = new FixedAppUpdateSource(this);
        source->setState(std::move(state));
        auto *model = new AppUpdateSectionModel(this);
        model->setSource(source);
        return model;
    };
    const QUrl page(QStringLiteral("https://torvane.quellmark.net/ios/"));
    // Positional State fields: installed version, installed build, offered release, checking flag,
    // message and download page. With no version or build known, the section shows "Unbekannt".
    add(QStringLiteral("update-section-empty"), QStringLiteral("AppUpdateSection"), "updates", section({std::nullopt, std::nullopt, std::nullopt, false, QStringLiteral("Noch nicht nach Updates gesucht."), page}));
    // Checking is true, so the status line shows the progress text instead of the message.
    add(QStringLiteral("update-section-checking"), QStringLiteral("AppUpdateSection"), "updates", section({QStringLiteral("1.4"), QStringLiteral("57"), std::nullopt, true, QString(), page}));
    // An offered release, so the install text reads "Version 1.5 (Build 61) installieren".
    add(QStringLiteral("update-section-full"), QStringLiteral("AppUpdateSection"), "updates", section({QStringLiteral("1.4"), QStringLiteral("57"), AppReleaseOffer{QStringLiteral("1.5"), QStringLiteral("61")},
                 false, QStringLiteral("Version 1.5 (Build 61) ist verfügbar."), page}));

    // The entry name swaps underscores for hyphens, so "syncing_history" becomes
    // "status-pill-syncing-history", while the property keeps the raw code.
    for (const char *code : {"connected", "syncing_history", "urgent", "in_review"})
        add(QStringLiteral("status-pill-") + QString::fromLatin1(code).replace(u'_', u'-'), QStringLiteral("StatusPill"),
            "code", QVariant(QString::fromLatin1(code)));
    // A null property name leaves the rendering without properties.
    add(QStringLiteral("health-card"), QStringLiteral("GalleryCard"), nullptr, QVariant());

    const auto number = [&](const QString &typed) {
        auto *input = new LocaleNumberInput(this);
        // Each field starts from typed text: empty, a decimal comma, a thousands dot with a comma,
        // and text that cannot be read as a number.
        input->edit(typed);
        return input;
    };
    add(QStringLiteral("locale-number-field-empty"), QStringLiteral("LocaleNumberField"), "input", number(QString()));
    add(QStringLiteral("locale-number-field-one"), QStringLiteral("LocaleNumberField"), "input", number(QStringLiteral("12,5")));
    add(QStringLiteral("locale-number-field-full"), QStringLiteral("LocaleNumberField"), "input", number(QStringLiteral("1.234,56")));
    add(QStringLiteral("locale-number-field-invalid"), QStringLiteral("LocaleNumberField"), "input", number(QStringLiteral("12,x")));

    const auto picker = [&] {
        auto *model = new DateTimePickerModel(this);
        model->setTimeZone(zone);
        model->setToday(today);
        model->setTimestamp(now);
        return model;
    };
    // Each picker entry gets a model of its own.
    add(QStringLiteral("date-time-picker"), QStringLiteral("DateTimePicker"), "picker", picker());
    add(QStringLiteral("calendar-month-grid"), QStringLiteral("CalendarMonthGrid"), "picker", picker());
}

void ComponentGallery::add(const QString &name, const QString &component, const char *property, const QVariant &value)
{
    Entry entry{name, {sharedComponentUrl(component), {}, QSize(390, 0)}};
    // The property is set only when a name is given, as for the health card.
    if (property)
        entry.rendering.properties.insert(QString::fromLatin1(property), value);
    m_entries.push_back(std::move(entry));
}

void ComponentGallery::add(const QString &name, const QString &component, const char *property, QObject *model)
{
    // Only the pointer travels in the QVariant; the gallery keeps owning the model.
    add(name, component, property, QVariant::fromValue(model));
}

} // namespace brevaro
