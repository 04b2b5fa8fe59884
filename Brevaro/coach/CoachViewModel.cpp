/*
 * Turns the coach feature's state into what the coach screen binds to: a risk banner, four list
 * cards and alert cards rebuilt from the published analysis, a trend chart for one of five
 * metrics, and the question field. Feature signals drive the rebuilds. Trend loads run as detached
 * tasks tagged with a request id, so only the newest may write. They stop through three sources:
 * one per keyed load, one per appearance's resume and one for the page's lifetime. Alerts open a
 * confirmation sheet that closes when it emits finished.
 */
#include "coach/CoachViewModel.h"

#include "async/Errors.h"
#include "coach/CoachAlertConfirmationSheetModel.h"
#include "coach/CoachFeature.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Symbols.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace brevaro {

namespace {

// "hrv_sdnn" -> "Hrv Sdnn".
QString keyInWords(const QString &key)
{
    // Example: "a__b" becomes "a  b", which splits into "a", "" and "b" and joins back as "A  B";
    // empty words stay empty.
    QStringList words = QString(key).replace(u'_', u' ').split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

} // namespace

CoachListCardModel::CoachListCardModel(QString title, QString glyph, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_glyph(std::move(glyph))
{
}

void CoachListCardModel::setTexts(const std::vector<QString> &texts)
{
    // Taken before the rows change, so shownChanged fires only when the card's visibility actually
    // flips.
    const bool wasShown = shown();
    std::vector<CoachListItem> items;
    items.reserve(texts.size());
    // A divider under every row whose text is not the last row's.
    for (const QString &text : texts)
        items.push_back({text, text != texts.back()});
    m_items.setRows(std::move(items));
    if (wasShown != shown())
        Q_EMIT shownChanged();
}

const QStringList CoachViewModel::trendMetrics{
    QStringLiteral("hrv_sdnn"),     QStringLiteral("resting_heart_rate"), QStringLiteral("sleep_duration"),
    QStringLiteral("stress_level"), QStringLiteral("body_battery"),
};

const QString CoachViewModel::trendFailure = QStringLiteral("Die Zeitreihe konnte nicht vom Server geladen werden.");

CoachViewModel::CoachViewModel(CoachFeature &feature, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_store(feature.store())
    , m_clock(std::move(clock))
    , m_riskBanner(new RiskBannerModel(this))
    , m_trendChart(new MetricLineChartModel(this))
    , m_lists{new CoachListCardModel(QStringLiteral("Prioritäten"), symbolGlyph(u"scope"), this),
              new CoachListCardModel(QStringLiteral("Ernährung"), symbolGlyph(u"fork.knife"), this),
              new CoachListCardModel(QStringLiteral("Training"), symbolGlyph(u"figure.run"), this),
              new CoachListCardModel(QStringLiteral("Fragen für dich"), symbolGlyph(u"questionmark.bubble"), this)}
{
    m_riskBanner->setTimeZone(m_clock.zone());
    // The banner's confirm action opens the same sheet as the alert cards.
    m_riskBanner->setAcknowledge([this](const CoachAlert &alert) { openSheet(alert); });
    // A missing risk is shown as a default CoachRisk rather than left as it was.
    const auto showRisk = [this] { m_riskBanner->setRisk(m_feature.coachRisk().value_or(CoachRisk{})); };
    connect(&m_feature, &CoachFeature::coachRiskChanged, this, showRisk);
    showRisk();
    // The ask button's text and enablement both depend on whether the job is active.
    connect(&m_feature, &CoachFeature::coachJobChanged, this, [this] {
        Q_EMIT jobChanged();
        Q_EMIT askEnabledChanged();
    });
    connect(&m_feature, &CoachFeature::coachAnalysisChanged, this, &CoachViewModel::rebuildAnalysis);
    connect(&m_store, &TorvaneStore::definitionsChanged, this, &CoachViewModel::rebuildTrendOptions);
    m_trendChart->setTimeZone(m_clock.zone());
    m_trendChart->setMaxPoints(trendPoints);
    // Both rebuilds run once now, so the first binding sees the current state and not only later
    // changes.
    rebuildTrendOptions();
    rebuildAnalysis();
    // The alert cards carry their colour.
    ThemeChanges::follow(this, [this] { rebuildAnalysis(); });
}

CoachViewModel::~CoachViewModel()
{
    // Stopping the sources cancels the detached loads; their QPointer checks handle anything that
    // still finishes.
    m_resume.request_stop();
    m_keyedLoad.request_stop();
    m_page.request_stop();
}

QString CoachViewModel::questionIntro()
{
    return QStringLiteral("Der Coach verbindet Messwerttrends, Ernährung und Trainingsfortschritt. Lokale "
                          "Sicherheitsregeln laufen vor der KI-Auswertung.");
}

void CoachViewModel::setQuestion(const QString &question)
{
    if (question == m_question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
    // askEnabled depends on the question's length, so it may change too.
    Q_EMIT askEnabledChanged();
}

bool CoachViewModel::jobActive() const
{
    return m_feature.isCoachJobActive();
}

QString CoachViewModel::askText() const
{
    return jobActive() ? QStringLiteral("Analyse läuft im Backend …") : QStringLiteral("Analyse erstellen");
}

bool CoachViewModel::askEnabled() const
{
    // Counted as typed, blanks included; the store counts the trimmed text again when it sends.
    return !jobActive() && graphemeCount(m_question) <= longestQuestion;
}

QString CoachViewModel::jobHint()
{
    return QStringLiteral("Du kannst die App schließen oder andere Bereiche öffnen. Das Ergebnis wird nach der "
                          "Fertigstellung automatisch geladen.");
}

QString CoachViewModel::displayName(const QString &key) const
{
    if (const std::optional<MetricDefinition> definition = m_store.definition(key))
        return definition->label;
    // Used when the store has no definition yet; definitionsChanged later rebuilds the options
    // with the catalogue label.
    return keyInWords(key);
}

void CoachViewModel::rebuildTrendOptions()
{
    std::vector<CoachTrendOption> options;
    for (const QString &key : trendMetrics)
        options.push_back({key, displayName(key)});
    m_trendOptions.setRows(std::move(options));
    m_trendChart->setLabel(displayName(m_trendMetric));
}

void CoachViewModel::showTrend()
{
    m_trendChart->setLabel(displayName(m_trendMetric));
    // Stress is drawn in orange, every other metric in green.
    m_trendChart->setColor(m_trendMetric == u"stress_level" ? AppColors::warningOrange() : AppColors::accentGreen());
    // The series is sorted once; the chart gets only what it draws.
    const std::size_t drawn = std::min<std::size_t>(m_trendMeasurements.size(), trendPoints);
    // With more sorted points than trendPoints, only the last trendPoints, the newest, are drawn;
    // a shorter series goes over whole.
    m_trendChart->setMeasurements(
        std::vector<Measurement>(m_trendMeasurements.end() - std::ptrdiff_t(drawn), m_trendMeasurements.end()));
    Q_EMIT trendChanged();
}

void CoachViewModel::setTrendMetric(const QString &metric)
{
    // Unknown keys are ignored, so the chart only ever shows one of the five in trendMetrics.
    if (metric == m_trendMetric || !trendMetrics.contains(metric))
        return;
    m_trendMetric = metric;
    // Until the new answer arrives the old series stays, under the new name and colour.
    showTrend();
    startKeyedTrendLoad();
}

void CoachViewModel::startKeyedTrendLoad()
{
    // Stopping the previous source cancels the load for the metric just left; the request id would
    // also discard its result.
    m_keyedLoad.request_stop();
    m_keyedLoad = std::stop_source();
    auto work = loadTrend(m_keyedLoad.get_token());
    Q_UNUSED(work);
}

void CoachViewModel::selectTrendMetric(int index)
{
    // Out-of-range indices from the menu are ignored.
    if (index >= 0 && index < trendMetrics.size())
        setTrendMetric(trendMetrics.at(index));
}

void CoachViewModel::retryTrend()
{
    // A retry uses the page-lifetime source, so leaving the screen does not stop it; only
    // destruction does.
    auto work = loadTrend(m_page.get_token());
    Q_UNUSED(work);
}

QCoro::Task<void> CoachViewModel::loadTrend(std::stop_token stop)
{
    QPointer<CoachViewModel> self(this);
    const QUuid requestID = QUuid::createUuid();
    // Each load stamps a fresh id; any earlier load still running finds a different id when it
    // resumes and drops its result.
    m_trendRequestID = requestID;
    m_trendLoading = true;
    m_trendError.reset();
    Q_EMIT trendChanged();
    const QString metric = m_trendMetric;
    const QDateTime end = m_clock.dateTime();
    // The window is the 90 days up to now on the clock; if that start is invalid, the window
    // collapses to the single instant now.
    const QDateTime start = end.addDays(-90);
    const Timestamp from = start.isValid() ? fromQDateTime(start) : fromQDateTime(end);
    const Timestamp to = fromQDateTime(end);
    TorvaneStore &store = m_store;
    std::exception_ptr failure;
    std::vector<Measurement> points;
    try {
        QCoro::Task<MeasurementSeries> load =
            store.fetchMeasurementSeries(metric, from, to, metric == u"body_battery", stop);
        MeasurementSeries series = co_await std::move(load);
        points = std::move(series.points);
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded or destroyed model ignores the answer, leaving the loading flag to the newer
    // load.
    if (!self || self->m_trendRequestID != requestID)
        co_return;
    if (!failure) {
        self->m_trendLoading = false;
        self->acceptTrendPoints(std::move(points));
        co_return;
    }
    // A cancelled load keeps the old series and shows no error; any other failure clears the
    // series and shows the fixed message.
    if (!isCancellation(failure)) {
        self->m_trendMeasurements.clear();
        self->m_trendError = trendFailure;
    }
    self->m_trendLoading = false;
    self->showTrend();
}

void CoachViewModel::acceptTrendPoints(std::vector<Measurement> points)
{
    // Stable: values of the same time keep the server's order.
    std::stable_sort(points.begin(), points.end(),
                     [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; });
    m_trendMeasurements = std::move(points);
    showTrend();
}

bool CoachViewModel::hasAnalysis() const
{
    return m_feature.coachAnalysis().has_value();
}

QString CoachViewModel::riskLevel() const
{
    return hasAnalysis() ? m_feature.coachAnalysis()->riskLevel : QString();
}

QString CoachViewModel::generatedText() const
{
    if (!hasAnalysis())
        return {};
    // Reduced to the calendar day in the clock's zone, so the time of day is not shown.
    const QDate day = toQDateTime(m_feature.coachAnalysis()->generatedAt).toTimeZone(m_clock.zone()).date();
    return formatDate(day, DateStyle::Long);
}

QString CoachViewModel::summary() const
{
    return hasAnalysis() ? m_feature.coachAnalysis()->summary : QString();
}

QString CoachViewModel::modelText() const
{
    if (!hasAnalysis())
        return {};
    const std::optional<QString> &model = m_feature.coachAnalysis()->model;
    // An empty model name is treated like a missing one.
    return model && !model->isEmpty() ? QStringLiteral("Modell: ") + *model : QString();
}

CoachAlertConfirmationSheetModel *CoachViewModel::sheet() const
{
    return m_sheet.get();
}

QString CoachViewModel::analysisDisclaimer() const
{
    return hasAnalysis() ? m_feature.coachAnalysis()->disclaimer : QString();
}

QString CoachViewModel::medicalNotice()
{
    return QStringLiteral("Kein Medizinprodukt, keine Diagnose und keine Notfallüberwachung. Bei akuten "
                          "Beschwerden 112 beziehungsweise den lokalen Notruf wählen.");
}

void CoachViewModel::rebuildAnalysis()
{
    const std::optional<CoachAnalysis> &analysis = m_feature.coachAnalysis();
    // Without an analysis, an empty one clears every list and card.
    const CoachAnalysis empty;
    const CoachAnalysis &shown = analysis ? *analysis : empty;
    m_lists[0]->setTexts(shown.priorities);
    m_lists[1]->setTexts(shown.nutrition);
    m_lists[2]->setTexts(shown.training);
    m_lists[3]->setTexts(shown.questions);
    // An alert the server has seen confirmed stays hidden until it is observed again.
    m_visibleAlerts = currentAlerts(CoachRisk{false, shown.alerts, {}});
    std::vector<CoachAlertCard> cards;
    for (const CoachAlert &alert : m_visibleAlerts) {
        // Only "urgent" gets red and the triangle glyph; every other severity gets orange and the
        // info glyph.
        const bool urgent = alert.severity == u"urgent";
        const QColor &color = urgent ? AppColors::urgentRed() : AppColors::warningOrange();
        cards.push_back({alert.identity(), alert.title,
                         symbolGlyph(urgent ? u"exclamationmark.triangle.fill" : u"info.circle"),
                         color.name(QColor::HexArgb), alert.why, alert.nextStep, alert.observedValue});
    }
    m_alertCards.setRows(std::move(cards));
    Q_EMIT analysisChanged();
}

void CoachViewModel::acknowledgeAlert(int index)
{
    // The index refers to m_visibleAlerts, which holds the same alerts in the same order as the
    // card rows.
    if (index < 0 || std::size_t(index) >= m_visibleAlerts.size())
        return;
    openSheet(m_visibleAlerts[std::size_t(index)]);
}

void CoachViewModel::openSheet(const CoachAlert &alert)
{
    // Parented to this model, so a sheet still open goes away with the view model.
    auto *sheet = new CoachAlertConfirmationSheetModel(m_feature, alert, m_clock.zone(), this);
    connect(sheet, &CoachAlertConfirmationSheetModel::finished, this, &CoachViewModel::closeSheet);
    m_sheet.show(sheet);
}

void CoachViewModel::closeSheet()
{
    m_sheet.close();
}

void CoachViewModel::openSources()
{
    // Nothing happens when no navigation callback is set.
    if (m_openScreen)
        m_openScreen(QStringLiteral("sources"));
}

void CoachViewModel::setOnScreen(bool shown)
{
    if (shown == m_onScreen)
        return;
    m_onScreen = shown;
    if (shown) {
        appear();
    } else {
        // Leaving stops the keyed trend load and this appearance's resume; retries and refreshes
        // on the page source keep running.
        m_keyedLoad.request_stop();
        m_resume.request_stop();
    }
}

void CoachViewModel::appear()
{
    // The resume belongs to this appearance: leaving the screen cancels it.
    m_resume.request_stop();
    // A fresh source per appearance, so the token of a previous appearance stays stopped.
    m_resume = std::stop_source();
    auto resume = m_feature.resumeCoachJobIfNeeded(m_resume.get_token());
    Q_UNUSED(resume);
    startKeyedTrendLoad();
}

void CoachViewModel::refresh()
{
    auto work = refreshNow();
    Q_UNUSED(work);
}

QCoro::Task<void> CoachViewModel::refreshNow()
{
    QPointer<CoachViewModel> self(this);
    // A counter rather than a flag, so overlapping refreshes keep the indicator on until the last
    // one ends.
    ++m_refreshes;
    Q_EMIT refreshingChanged();
    // Awaited before the trend load, so the trend starts only after the coach reload; this call
    // never fails.
    QCoro::Task<void> resume = m_feature.resumeCoachJobIfNeeded();
    co_await std::move(resume);
    // If the model is gone, the counter is left as it is, since nothing reads it any more.
    if (!self)
        co_return;
    const std::stop_token pageStop = self->m_page.get_token();
    QCoro::Task<void> load = self->loadTrend(pageStop);
    co_await std::move(load);
    if (!self)
        co_return;
    --self->m_refreshes;
    Q_EMIT self->refreshingChanged();
}

void CoachViewModel::askCoach()
{
    auto work = askCoachNow();
    Q_UNUSED(work);
}

QCoro::Task<bool> CoachViewModel::askCoachNow()
{
    QPointer<CoachViewModel> self(this);
    const QString question = m_question;
    QCoro::Task<bool> request = m_feature.requestCoachAnalysis(question);
    const bool started = co_await std::move(request);
    // The field clears only when the request was sent; a refused or failed question stays for
    // editing.
    if (started && self)
        self->setQuestion(QString());
    co_return started;
}

} // namespace brevaro
