#pragma once

#include "coach/CoachRows.h"
#include "model/CoachRecords.h"
#include "model/MeasurementRecords.h"
#include "model/RecordListModel.h"
#include "model/WallClock.h"
#include "ui/MetricLineChartModel.h"
#include "ui/RiskBannerModel.h"
#include "ui/ScreenTasks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class CoachAlertConfirmationSheetModel;
class CoachFeature;
class TorvaneStore;

// One list card of the analysis (priorities, nutrition, training, questions); hidden when empty.
class CoachListCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the coach screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString glyph READ glyph CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QAbstractListModel *items READ itemsModel CONSTANT)

public:
    CoachListCardModel(QString title, QString glyph, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString glyph() const { return m_glyph; }
    bool shown() const { return !m_items.rows().empty(); }
    QAbstractListModel *itemsModel() { return &m_items; }
    const std::vector<CoachListItem> &items() const { return m_items.rows(); }
    void setTexts(const std::vector<QString> &texts);

Q_SIGNALS:
    void shownChanged();

private:
    QString m_title;
    QString m_glyph;
    RowList<CoachListItem> m_items;
};

// The coach tab (CoachView): the current alerts, the question card, the trend of one of five
// recovery metrics, the latest analysis with its lists and alert cards, the disclaimer and the
// link to the sources. Reads the store and the coach feature; owns only the question text, the
// trend series and the open confirmation sheet. Leaving the screen (the view-model is the page's)
// ends its trend loads.
class CoachViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the coach feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(brevaro::RiskBannerModel *riskBanner READ riskBanner CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Question card.
    Q_PROPERTY(QString questionTitle READ questionTitle CONSTANT)
    Q_PROPERTY(QString questionIntro READ questionIntro CONSTANT)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QString questionPlaceholder READ questionPlaceholder CONSTANT)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY questionChanged)
    Q_PROPERTY(bool jobActive READ jobActive NOTIFY jobChanged)
    Q_PROPERTY(QString askText READ askText NOTIFY jobChanged)
    Q_PROPERTY(bool askEnabled READ askEnabled NOTIFY askEnabledChanged)
    Q_PROPERTY(QString jobHint READ jobHint CONSTANT)
    // Trend card.
    Q_PROPERTY(QString trendTitle READ trendTitle CONSTANT)
    Q_PROPERTY(QString trendPickerLabel READ trendPickerLabel CONSTANT)
    Q_PROPERTY(QAbstractListModel *trendOptions READ trendOptionsModel CONSTANT)
    Q_PROPERTY(int trendIndex READ trendIndex NOTIFY trendChanged)
    Q_PROPERTY(QString trendMetric READ trendMetric NOTIFY trendChanged)
    Q_PROPERTY(bool trendLoading READ trendLoading NOTIFY trendChanged)
    Q_PROPERTY(QString trendError READ trendError NOTIFY trendChanged)
    Q_PROPERTY(bool showsTrendProgress READ showsTrendProgress NOTIFY trendChanged)
    Q_PROPERTY(bool showsTrendError READ showsTrendError NOTIFY trendChanged)
    Q_PROPERTY(bool showsTrendChart READ showsTrendChart NOTIFY trendChanged)
    Q_PROPERTY(QString trendProgressText READ trendProgressText CONSTANT)
    Q_PROPERTY(QString trendErrorTitle READ trendErrorTitle CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
    Q_PROPERTY(brevaro::MetricLineChartModel *trendChart READ trendChart CONSTANT)
    // Analysis.
    Q_PROPERTY(bool hasAnalysis READ hasAnalysis NOTIFY analysisChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
    Q_PROPERTY(QString summaryTitle READ summaryTitle CONSTANT)
    Q_PROPERTY(QString riskLevel READ riskLevel NOTIFY analysisChanged)
    Q_PROPERTY(QString generatedText READ generatedText NOTIFY analysisChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY analysisChanged)
    Q_PROPERTY(QString modelText READ modelText NOTIFY analysisChanged)
    Q_PROPERTY(brevaro::CoachListCardModel *priorities READ priorities CONSTANT)
    Q_PROPERTY(brevaro::CoachListCardModel *nutrition READ nutrition CONSTANT)
    Q_PROPERTY(brevaro::CoachListCardModel *training READ training CONSTANT)
    Q_PROPERTY(brevaro::CoachListCardModel *questions READ questions CONSTANT)
    Q_PROPERTY(QAbstractListModel *alertCards READ alertCardsModel CONSTANT)
    Q_PROPERTY(QString acknowledgeText READ acknowledgeText CONSTANT)
    Q_PROPERTY(QString analysisDisclaimer READ analysisDisclaimer NOTIFY analysisChanged)
    // Footer.
    Q_PROPERTY(QString medicalNotice READ medicalNotice CONSTANT)
    Q_PROPERTY(QString sourcesLink READ sourcesLink CONSTANT)
    // The open confirmation sheet; null when none is shown.
    Q_PROPERTY(brevaro::CoachAlertConfirmationSheetModel *sheet READ sheet NOTIFY sheetChanged)

public:
    static const QStringList trendMetrics;
    static constexpr int longestQuestion = 1000;
    static constexpr int trendPoints = 60;
    static const QString trendFailure;

    // The clock's zone places the trend window and the dates.
    explicit CoachViewModel(CoachFeature &feature, WallClock clock = {}, QObject *parent = nullptr);
    ~CoachViewModel() override;

    static QString title() { return QStringLiteral("Health Coach"); }
    RiskBannerModel *riskBanner() const { return m_riskBanner; }
    bool refreshing() const { return m_refreshes > 0; }

    static QString questionTitle() { return QStringLiteral("Was möchtest du wissen?"); }
    static QString questionIntro();
    QString question() const { return m_question; }
    void setQuestion(const QString &question);
    static QString questionPlaceholder() { return QStringLiteral("Wie sollte ich diese Woche trainieren?"); }
    bool showsPlaceholder() const { return m_question.isEmpty(); }
    bool jobActive() const;
    QString askText() const;
    bool askEnabled() const;
    static QString jobHint();

    static QString trendTitle() { return QStringLiteral("Coaching-Trends"); }
    static QString trendPickerLabel() { return QStringLiteral("Trend"); }
    QAbstractListModel *trendOptionsModel() { return &m_trendOptions; }
    const std::vector<CoachTrendOption> &trendOptions() const { return m_trendOptions.rows(); }
    int trendIndex() const { return int(trendMetrics.indexOf(m_trendMetric)); }
    QString trendMetric() const { return m_trendMetric; }
    bool trendLoading() const { return m_trendLoading; }
    QString trendError() const { return m_trendError.value_or(QString()); }
    bool showsTrendProgress() const { return m_trendLoading && m_trendMeasurements.empty(); }
    bool showsTrendError() const { return !showsTrendProgress() && m_trendError.has_value(); }
    bool showsTrendChart() const { return !showsTrendProgress() && !showsTrendError(); }
    static QString trendProgressText() { return QStringLiteral("Trend wird geladen …"); }
    static QString trendErrorTitle() { return QStringLiteral("Trend nicht geladen"); }
    static QString retryText() { return QStringLiteral("Erneut laden"); }
    MetricLineChartModel *trendChart() const { return m_trendChart; }
    // The series on screen, oldest first.
    const std::vector<Measurement> &trendMeasurements() const { return m_trendMeasurements; }
    // The catalogue's label, else the key in capitalised words.
    QString displayName(const QString &key) const;

    bool hasAnalysis() const;
    static QString emptyTitle() { return QStringLiteral("Noch keine Coach-Analyse"); }
    static QString emptyDescription()
    {
        return QStringLiteral("Stelle oben eine Frage, sobald Profil und Daten bereit sind.");
    }
    static QString summaryTitle() { return QStringLiteral("Coach-Zusammenfassung"); }
    QString riskLevel() const;
    QString generatedText() const;
    QString summary() const;
    QString modelText() const;
    CoachListCardModel *priorities() const { return m_lists[0]; }
    CoachListCardModel *nutrition() const { return m_lists[1]; }
    CoachListCardModel *training() const { return m_lists[2]; }
    CoachListCardModel *questions() const { return m_lists[3]; }
    QAbstractListModel *alertCardsModel() { return &m_alertCards; }
    const std::vector<CoachAlertCard> &alertCards() const { return m_alertCards.rows(); }
    static QString acknowledgeText() { return QStringLiteral("Hinweis bestätigen"); }
    QString analysisDisclaimer() const;
    static QString medicalNotice();
    static QString sourcesLink() { return QStringLiteral("Quellen & Methodik der Gesundheitshinweise"); }

    CoachAlertConfirmationSheetModel *sheet() const;

    // The screen came into view: follows a running job again and loads the trend.
    Q_INVOKABLE void appear();
    // Shown: appear(); hidden: the trend load keyed to the screen ends.
    Q_INVOKABLE void setOnScreen(bool shown);
    // Pull-to-refresh: the coach resume, then a trend load.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void askCoach();
    Q_INVOKABLE void selectTrendMetric(int index);
    Q_INVOKABLE void retryTrend();
    // The alert card at `index` opens the confirmation sheet.
    Q_INVOKABLE void acknowledgeAlert(int index);
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void openSources();
    // How the link to the sources page opens a screen of the app.
    void setScreenOpener(std::function<void(const QString &screenID)> opener) { m_openScreen = std::move(opener); }

    // The operations behind the actions, awaitable for tests.
    QCoro::Task<bool> askCoachNow();
    QCoro::Task<void> loadTrend(std::stop_token stop = {});
    QCoro::Task<void> refreshNow();
    void setTrendMetric(const QString &metric);
    // The newest load's answer: sorted once, the latest 60 handed to the chart.
    void acceptTrendPoints(std::vector<Measurement> points);
    void openSheet(const CoachAlert &alert);

Q_SIGNALS:
    void refreshingChanged();
    void questionChanged();
    void jobChanged();
    void askEnabledChanged();
    void trendChanged();
    void analysisChanged();
    void sheetChanged();

private:
    void rebuildAnalysis();
    void rebuildTrendOptions();
    void showTrend();
    // Starts the load that belongs to the current metric, cancelling the previous one.
    void startKeyedTrendLoad();

    CoachFeature &m_feature;
    TorvaneStore &m_store;
    WallClock m_clock;
    RiskBannerModel *m_riskBanner;
    QString m_question;
    QString m_trendMetric = QStringLiteral("hrv_sdnn");
    std::vector<Measurement> m_trendMeasurements;
    bool m_trendLoading = false;
    std::optional<QString> m_trendError;
    QUuid m_trendRequestID = QUuid::createUuid();
    RowList<CoachTrendOption> m_trendOptions;
    MetricLineChartModel *m_trendChart;
    CoachListCardModel *m_lists[4];
    RowList<CoachAlertCard> m_alertCards;
    std::vector<CoachAlert> m_visibleAlerts;
    OpenedDetail<CoachAlertConfirmationSheetModel> m_sheet{[this] { Q_EMIT sheetChanged(); }};
    // The load keyed by the metric, and everything the page started; both end with the page.
    std::stop_source m_keyedLoad;
    // The coach resume of the current appearance.
    std::stop_source m_resume;
    std::stop_source m_page;
    int m_refreshes = 0;
    bool m_onScreen = false;
    std::function<void(const QString &)> m_openScreen;
};

} // namespace brevaro
