/*
 * Tests the coach records: decoding of risk, analysis and job answers, writing an acknowledgement
 * request, and the rules that hide acknowledged alerts. The helpers build alerts that differ only
 * in title, metric, severity and the observation and acknowledgement times; observedDate,
 * CoachRisk::filtered, CoachAnalysis::applyWarningFilter and CoachWarningFilter::record are
 * checked against them. Times come from at and are shifted with chrono literals such as 1s and 1h.
 * The visibility rows run one alert through both filters and require the same outcome from each.
 */
#include "RecordTables.h"

#include "model/CoachRecords.h"
#include "model/Iso8601.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Severity defaults to info, so only urgentAlert or an explicit argument makes an alert urgent.
CoachAlert alert(QString title, QString metric, std::optional<Timestamp> observedAt = {},
                 std::optional<Timestamp> acknowledgedAt = {}, QString severity = "info")
{
    CoachAlert result;
    result.severity = std::move(severity);
    result.title = std::move(title);
    result.why = "why";
    result.nextStep = "next";
    result.metric = std::move(metric);
    result.observedValue = "42";
    result.observedAt = observedAt;
    result.acknowledgedAt = acknowledgedAt;
    return result;
}

CoachAlert urgentAlert(QString title, QString metric, std::optional<Timestamp> observedAt = {})
{
    return alert(std::move(title), std::move(metric), observedAt, {}, "urgent");
}

CoachWarningFilter confirmed(QString metric, Timestamp through)
{
    // A filter with a single entry saying the metric was confirmed through the given time.
    return CoachWarningFilter{{{std::move(metric), through}}};
}

QStringList titles(const std::vector<CoachAlert> &alerts)
{
    QStringList result;
    for (const CoachAlert &each : alerts)
        result << each.title;
    return result;
}

// Creation time of the analyses built in visibility, against which alerts without observation time
// are judged.
const Timestamp generatedAt = at("2024-05-02T00:00:00Z");

const QByteArray alertJson =
    R"({"severity":"urgent","title":"HRV niedrig","why":"w","next_step":"n","metric":"hrv_sdnn",
        "observed_value":"21 ms","observed_at":"2024-05-01T06:30:00Z","acknowledged_at":"2024-05-01T07:00:00Z",
        "remediation_text":"Arzt angerufen"})";
// Contains alertJson verbatim, so rows can cut the alerts out again by replacing that exact text.
const QByteArray analysisJson =
    R"({"id":"an-1","summary":"s","risk_level":"attention","alerts":[)" + alertJson + R"(],"priorities":["Schlaf"],
        "nutrition":[],"training":["locker"],"questions":[],"disclaimer":"d","model":"coach-1",
        "generated_at":"2024-05-02T00:00:00Z"})";
// The closing brace is removed with chopped(1) in rows that append further keys.
const QByteArray bareJob =
    R"({"id":"job-1","status":"pending","attempts":0,"created_at":"2024-05-02T00:00:00Z",
        "updated_at":"2024-05-02T00:00:00Z"})";

} // namespace

class TestCoachRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void writeAcknowledgementRequest();
    void observedDate_data();
    void observedDate();
    void visibility_data();
    void visibility();
    void riskUrgency_data();
    void riskUrgency();
    void analysisRiskLevel_data();
    void analysisRiskLevel();
    void recordAcknowledgement_data();
    void recordAcknowledgement();
};

void TestCoachRecords::decode_data()
{
    addReadColumns();
    const RecordReader job = readerOf<CoachJob>();

    QTest::newRow("risk") << readerOf<CoachRisk>() << R"({"urgent":true,"alerts":[)" + alertJson + R"(],"disclaimer":"d"})"
                          << QByteArray() << "";
    // id and model may be left out of an analysis.
    QTest::newRow("analysis without id and model")
        << readerOf<CoachAnalysis>() << QByteArray(analysisJson).replace(R"("id":"an-1",)", "").replace(R"("model":"coach-1",)", "")
        << QByteArray() << "";
    QTest::newRow("finished job")
        << job
        << QByteArray(bareJob).chopped(1) + R"(,"analysis_id":"an-1","started_at":"2024-05-02T00:00:01Z",
               "completed_at":"2024-05-02T00:01:00Z","analysis":)" + analysisJson + "}"
        << QByteArray() << "";
    QTest::newRow("pending job") << job << bareJob << QByteArray() << "";
    QTest::newRow("failed job") << job << QByteArray(bareJob).replace(R"("pending")", R"("failed","error":"Zeitüberschreitung")")
                                << QByteArray() << "";
    QTest::newRow("job without attempts") << job << QByteArray(bareJob).replace(R"("attempts":0,)", "") << QByteArray()
                                          << "Feld attempts fehlt";
    // A nested failure is reported under its path from the job, here analysis.alerts.
    QTest::newRow("job with an analysis without alerts")
        << job << QByteArray(bareJob).chopped(1) + R"(,"analysis":)" + QByteArray(analysisJson).replace(R"("alerts":[)" + alertJson + "],", "") + "}"
        << QByteArray() << "Feld analysis.alerts fehlt";
}

void TestCoachRecords::writeAcknowledgementRequest()
{
    // An empty remediation text is still written as an empty string.
    checkWrite(writerOf(CoachAlertAcknowledgementRequest{"hrv_sdnn", ""}),
               R"({"metric":"hrv_sdnn","remediation_text":""})"_ba);
}

void TestCoachRecords::observedDate_data()
{
    QTest::addColumn<std::optional<Timestamp>>("observedAt");
    QTest::addColumn<std::optional<Timestamp>>("expected");

    QTest::newRow("absent") << std::optional<Timestamp>{} << std::optional<Timestamp>{};
    // Any time within year 1 is treated as a placeholder and gives no date, even its last second;
    // from the first moment of year 2 on the time is returned unchanged.
    QTest::newRow("placeholder date") << std::optional{at("0001-01-01T00:00:00Z")}
                                      << std::optional<Timestamp>{};
    QTest::newRow("last moment of year 1") << std::optional{at("0001-12-31T23:59:59Z")}
                                           << std::optional<Timestamp>{};
    QTest::newRow("first moment of year 2") << std::optional{at("0002-01-01T00:00:00Z")}
                                            << std::optional{at("0002-01-01T00:00:00Z")};
    QTest::newRow("real observation") << std::optional{at("2024-05-01T06:30:00Z")}
                                      << std::optional{at("2024-05-01T06:30:00Z")};
}

void TestCoachRecords::observedDate()
{
    QFETCH(std::optional<Timestamp>, observedAt);
    QFETCH(std::optional<Timestamp>, expected);
    QCOMPARE(alert("A", "hrv_sdnn", observedAt).observedDate(), expected);
}

// One alert against both filters; both apply one rule, so an alert without observation time is
// hidden once its metric was confirmed, however new the analysis is.
void TestCoachRecords::visibility_data()
{
    QTest::addColumn<CoachAlert>("alert");
    QTest::addColumn<CoachWarningFilter>("filter");
    QTest::addColumn<bool>("inRisk");
    QTest::addColumn<bool>("inAnalysis");

    const Timestamp t = at("2024-05-01T06:30:00Z");
    const CoachWarningFilter none;

    // An acknowledgement at or after the observation time hides the alert; one second of later
    // observation brings it back.
    QTest::newRow("acknowledged at the observation moment")
        << alert("A", "hrv_sdnn", t, t) << none << false << false;
    QTest::newRow("observed a second after the acknowledgement")
        << alert("A", "hrv_sdnn", t + 1s, t) << none << true << true;
    QTest::newRow("acknowledged, never observed")
        << alert("A", "hrv_sdnn", {}, t) << none << false << false;
    // A placeholder observation counts as no observation, so any acknowledgement hides the alert.
    QTest::newRow("acknowledged, placeholder observation")
        << alert("A", "hrv_sdnn", at("0001-01-01T00:00:00Z"), t) << none << false << false;
    QTest::newRow("acknowledged in year 1, observed in its last second")
        << alert("A", "hrv_sdnn", at("0001-12-31T23:59:59Z"), at("0001-06-01T00:00:00Z")) << none
        << false << false;
    QTest::newRow("acknowledged in year 1, observed in year 2")
        << alert("A", "hrv_sdnn", at("0002-01-01T00:00:00Z"), at("0001-06-01T00:00:00Z")) << none
        << true << true;
    QTest::newRow("never acknowledged, never observed, empty filter")
        << alert("A", "hrv_sdnn") << none << true << true;
    // The filter hides when confirmed through a time at or after the observation, the same rule as
    // the acknowledgement.
    QTest::newRow("confirmed through the observation moment")
        << alert("A", "hrv_sdnn", t) << confirmed("hrv_sdnn", t) << false << false;
    QTest::newRow("observed after the confirmation")
        << alert("A", "hrv_sdnn", t + 1s) << confirmed("hrv_sdnn", t) << true << true;
    // Metrics are matched ignoring case: HRV_SDNN meets the lower-case entry.
    QTest::newRow("metric in capitals matches the entry")
        << alert("A", "HRV_SDNN", t - 1h) << confirmed("hrv_sdnn", t) << false << false;
    QTest::newRow("entry of another metric")
        << alert("A", "resting_hr", t - 1h) << confirmed("hrv_sdnn", t) << true << true;
    QTest::newRow("no observation, confirmed before the analysis")
        << alert("A", "hrv_sdnn") << confirmed("hrv_sdnn", generatedAt - 24h) << false << false;
    // A confirmation exactly at the analysis time also hides an alert without observation.
    QTest::newRow("no observation, confirmed at the analysis")
        << alert("A", "hrv_sdnn") << confirmed("hrv_sdnn", generatedAt) << false << false;
    // The filter's confirmation one hour before the observation would let the alert through, but
    // the later server acknowledgement still hides it: either rule is enough.
    QTest::newRow("server acknowledgement hides what the filter lets through")
        << alert("A", "hrv_sdnn", t, t + 1s) << confirmed("hrv_sdnn", t - 1h) << false << false;
}

void TestCoachRecords::visibility()
{
    QFETCH(CoachAlert, alert);
    QFETCH(CoachWarningFilter, filter);
    QFETCH(bool, inRisk);
    QFETCH(bool, inAnalysis);

    const CoachRisk risk{false, {alert}, "Hinweis"};
    // Compared with unsigned literals to match the size type of the alert list.
    QCOMPARE(risk.filtered(filter).alerts.size(), inRisk ? 1u : 0u);

    CoachAnalysis analysis;
    analysis.alerts = {alert};
    analysis.generatedAt = generatedAt;
    QCOMPARE(analysis.applyWarningFilter(filter).alerts.size(), inAnalysis ? 1u : 0u);
}

void TestCoachRecords::riskUrgency_data()
{
    QTest::addColumn<bool>("receivedUrgent");
    QTest::addColumn<std::vector<CoachAlert>>("alerts");
    QTest::addColumn<CoachWarningFilter>("filter");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("urgent");

    const Timestamp t = at("2024-05-01T06:30:00Z");
    // The urgent flag is derived from the kept alerts, so it turns true although the received flag
    // was false.
    QTest::newRow("kept urgent alert sets the flag")
        << false << std::vector{alert("A", "steps"), urgentAlert("B", "hrv_sdnn")}
        << CoachWarningFilter{} << QStringList{"A", "B"} << true;
    // Severity is compared case-sensitively: Urgent does not count, and the received true flag is
    // cleared.
    QTest::newRow("severity differing in case only is not urgent")
        << true << std::vector{alert("A", "hrv_sdnn", {}, {}, "Urgent")} << CoachWarningFilter{}
        << QStringList{"A"} << false;
    // Removing B leaves A and C in their original order.
    QTest::newRow("hidden urgent alert clears the flag, order kept")
        << true
        << std::vector{alert("A", "steps"), urgentAlert("B", "hrv_sdnn", t), alert("C", "sleep")}
        << confirmed("hrv_sdnn", t) << QStringList{"A", "C"} << false;
}

void TestCoachRecords::riskUrgency()
{
    QFETCH(bool, receivedUrgent);
    QFETCH(std::vector<CoachAlert>, alerts);
    QFETCH(CoachWarningFilter, filter);
    QFETCH(QStringList, kept);
    QFETCH(bool, urgent);

    const CoachRisk risk{receivedUrgent, alerts, "Kein Ersatz für ärztlichen Rat"};
    const CoachRisk result = risk.filtered(filter);
    QCOMPARE(titles(result.alerts), kept);
    QCOMPARE(result.urgent, urgent);
    QCOMPARE(result.disclaimer, risk.disclaimer);
}

void TestCoachRecords::analysisRiskLevel_data()
{
    QTest::addColumn<QString>("receivedLevel");
    QTest::addColumn<std::vector<CoachAlert>>("alerts");
    QTest::addColumn<CoachWarningFilter>("filter");
    QTest::addColumn<QString>("level");

    const Timestamp t = at("2024-05-01T06:30:00Z");
    const auto hidden = [&](QString title) { return alert(std::move(title), "hrv_sdnn", t); };
    const CoachWarningFilter hides = confirmed("hrv_sdnn", t);

    // With no alert removed the received level stays, even urgent with only an info alert.
    QTest::newRow("nothing removed keeps the level as received")
        << "urgent" << std::vector{alert("A", "steps")} << hides << "urgent";
    // With every alert removed the level becomes normal.
    QTest::newRow("all removed")
        << "urgent" << std::vector{hidden("A"), hidden("B")} << hides << "normal";
    // The filter is for steps here, so A is kept and only the urgent B is removed; A and C are
    // info, giving attention.
    QTest::newRow("only non-urgent alerts left")
        << "urgent" << std::vector{hidden("A"), urgentAlert("B", "steps", t), alert("C", "sleep")}
        << confirmed("steps", t) << "attention";
    // Once something is removed the level is recomputed from what remains, so a kept urgent alert
    // raises normal to urgent.
    QTest::newRow("urgent alert left")
        << "normal" << std::vector{hidden("A"), urgentAlert("B", "steps")} << hides << "urgent";
}

void TestCoachRecords::analysisRiskLevel()
{
    QFETCH(QString, receivedLevel);
    QFETCH(std::vector<CoachAlert>, alerts);
    QFETCH(CoachWarningFilter, filter);
    QFETCH(QString, level);

    CoachAnalysis analysis;
    analysis.id = "an-1";
    analysis.summary = "Zusammenfassung";
    analysis.riskLevel = receivedLevel;
    analysis.alerts = alerts;
    analysis.priorities = {"Schlaf"};
    analysis.disclaimer = "Hinweis";
    analysis.model = "coach-1";
    analysis.generatedAt = generatedAt;

    const CoachAnalysis result = analysis.applyWarningFilter(filter);
    QCOMPARE(result.riskLevel, level);

    // Only alerts and riskLevel may differ from the input.
    CoachAnalysis expected = analysis;
    expected.alerts = result.alerts;
    expected.riskLevel = level;
    QVERIFY(result == expected);
}

void TestCoachRecords::recordAcknowledgement_data()
{
    QTest::addColumn<CoachWarningFilter>("filter");
    QTest::addColumn<CoachAlertAcknowledgement>("acknowledgement");
    QTest::addColumn<CoachWarningFilter>("expected");

    const Timestamp t = at("2024-05-01T06:30:00Z");
    // record stores the metric lower-cased.
    QTest::newRow("first entry under the lower-cased metric")
        << CoachWarningFilter{} << CoachAlertAcknowledgement{"HRV_SDNN", t}
        << confirmed("hrv_sdnn", t);
    // An entry is only moved later: an older acknowledgement leaves the time as it was, while a
    // later one in capitals updates the same lower-case entry.
    QTest::newRow("older acknowledgement keeps the entry")
        << confirmed("hrv_sdnn", t) << CoachAlertAcknowledgement{"hrv_sdnn", t - 1h}
        << confirmed("hrv_sdnn", t);
    QTest::newRow("later acknowledgement in capitals replaces the same entry")
        << confirmed("hrv_sdnn", t) << CoachAlertAcknowledgement{"HRV_SDNN", t + 1h}
        << confirmed("hrv_sdnn", t + 1h);
}

void TestCoachRecords::recordAcknowledgement()
{
    QFETCH(CoachWarningFilter, filter);
    QFETCH(CoachAlertAcknowledgement, acknowledgement);
    QFETCH(CoachWarningFilter, expected);

    filter.record(acknowledgement);
    // Only the entries are compared, so the check does not depend on the other members of the
    // filter.
    QCOMPARE(filter.confirmedThrough, expected.confirmedThrough);
}

BREVARO_TEST_APPLESS_MAIN(TestCoachRecords)

} // namespace brevaro::test

#include "tst_coachrecords.moc"
