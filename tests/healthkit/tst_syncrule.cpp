/*
 * Checks syncRefusal as a table. Each row names a SyncStart and a bitmask of RuleFact flags,
 * ruleConditions turns the mask into SyncConditions, and the refusal returned is compared with the
 * expected SyncRefusal. The rows shared by every start set several facts at once, so they also fix
 * which refusal wins. The later rows show which starts refuse over access facts or a running
 * action.
 */
#include "healthkit/SyncRule.h"
#include "support/TestMain.h"

#include <QTest>

// Registers both enums as metatypes so QTest::addColumn and QFETCH can carry them as row data.
Q_DECLARE_METATYPE(brevaro::SyncStart)
Q_DECLARE_METATYPE(brevaro::SyncRefusal)

namespace brevaro {


namespace {

// The columns' shorthand: a fact set on an otherwise clear signed-in master with known access.
struct RuleFact
{
    // Each fact is its own bit, so facts combine with |, and 0 means no fact is set.
    enum : unsigned {
        signedOut = 1,
        demo = 2,
        otherMaster = 4,
        masterUnknown = 8,
        toRequest = 16,
        unavailable = 32,
        requestOpen = 64,
        accessUnknown = 128,
        busy = 256,
    };
};

// masterUnknown leaves masterDevice unset; otherwise it is true unless otherMaster is set.
// accessUnknown leaves access unset. For example, otherMaster|demo|unavailable gives signed in,
// demo, masterDevice false and access {false, true, false}.
SyncConditions ruleConditions(SyncStart start, unsigned facts)
{
    SyncConditions c;
    c.start = start;
    c.signedIn = !(facts & RuleFact::signedOut);
    c.demoSession = facts & RuleFact::demo;
    if (!(facts & RuleFact::masterUnknown))
        c.masterDevice = !(facts & RuleFact::otherMaster);
    if (!(facts & RuleFact::accessUnknown))
        c.access = SyncAccessFacts{bool(facts & RuleFact::toRequest), bool(facts & RuleFact::unavailable),
                                   bool(facts & RuleFact::requestOpen)};
    c.actionRunning = facts & RuleFact::busy;
    return c;
}

} // namespace

class SyncRuleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusal_data();
    void refusal();
};

void SyncRuleTest::refusal_data()
{
    QTest::addColumn<SyncStart>("start");
    QTest::addColumn<unsigned>("facts");
    QTest::addColumn<SyncRefusal>("expected");
    using S = SyncStart;
    using R = SyncRefusal;
    using F = RuleFact;
    const std::pair<const char *, S> starts[] = {{"entry", S::entry},           {"run", S::run},
                                                 {"automatic", S::automatic},   {"foreground", S::foreground},
                                                 {"pending import", S::pendingImport}, {"sleep import", S::sleepImport}};
    // Every start gets the same five rows, so the session, master and demo refusals are checked
    // for each of them.
    for (const auto &[name, start] : starts) {
        QTest::addRow("%s: all clear", name) << start << 0u << R::none;
        // Signed out wins even with another master and access to request set.
        QTest::addRow("%s: signed out", name) << start << unsigned(F::signedOut | F::otherMaster | F::toRequest) << R::noSession;
        // Another master wins over a demo session and unavailable access.
        QTest::addRow("%s: another master", name) << start << unsigned(F::otherMaster | F::demo | F::unavailable) << R::notMaster;
        // With the master still unknown, the demo session is what refuses.
        QTest::addRow("%s: demo before the device list", name) << start << unsigned(F::demo | F::masterUnknown) << R::demoSession;
        // Unknown master and access refuse nothing on their own. The busy flag refuses only the
        // pending import.
        QTest::addRow("%s: nothing read but the session", name)
            << start << unsigned(F::masterUnknown | F::accessUnknown | F::busy) << (start == S::pendingImport ? R::actionRunning : R::none);
    }

    // Only the starts without a user in front wait for access to be asked for; the others ask.
    QTest::newRow("entry: access to request") << S::entry << unsigned(F::toRequest) << R::none;
    // For run, access to request wins over unavailable access.
    QTest::newRow("run: access to request") << S::run << unsigned(F::toRequest | F::unavailable) << R::accessToRequest;
    QTest::newRow("automatic: access to request") << S::automatic << unsigned(F::toRequest | F::requestOpen) << R::accessToRequest;
    QTest::newRow("foreground: access to request") << S::foreground << unsigned(F::toRequest) << R::none;
    // For pending import, access to request wins over the running action.
    QTest::newRow("pending import: access to request") << S::pendingImport << unsigned(F::toRequest | F::busy) << R::accessToRequest;
    QTest::newRow("sleep import: access to request") << S::sleepImport << unsigned(F::toRequest) << R::none;

    QTest::newRow("entry: unavailable") << S::entry << unsigned(F::unavailable) << R::none;
    QTest::newRow("run: unavailable") << S::run << unsigned(F::unavailable | F::requestOpen) << R::accessUnavailable;
    // For foreground, access to request alone passes, but with unavailable access added the start
    // is refused as unavailable.
    QTest::newRow("foreground: unavailable") << S::foreground << unsigned(F::toRequest | F::unavailable) << R::accessUnavailable;
    QTest::newRow("sleep import: unavailable") << S::sleepImport << unsigned(F::unavailable) << R::accessUnavailable;

    // The open permission dialog holds back the starts that would sync around it, not the run itself.
    QTest::newRow("run: request open") << S::run << unsigned(F::requestOpen) << R::none;
    QTest::newRow("automatic: request open") << S::automatic << unsigned(F::requestOpen | F::busy) << R::accessRequestOpen;
    QTest::newRow("foreground: request open") << S::foreground << unsigned(F::requestOpen) << R::accessRequestOpen;
    QTest::newRow("pending import: request open") << S::pendingImport << unsigned(F::requestOpen) << R::none;
    QTest::newRow("sleep import: request open") << S::sleepImport << unsigned(F::requestOpen) << R::none;

    // A running action refuses the pending import, while the automatic start passes.
    QTest::newRow("pending import: action running") << S::pendingImport << unsigned(F::busy) << R::actionRunning;
    QTest::newRow("automatic: action running") << S::automatic << unsigned(F::busy) << R::none;
    // Even with the master unknown, run still refuses on access to request.
    QTest::newRow("run: master unknown, access to request") << S::run << unsigned(F::masterUnknown | F::toRequest) << R::accessToRequest;
}

void SyncRuleTest::refusal()
{
    QFETCH(SyncStart, start);
    QFETCH(unsigned, facts);
    QFETCH(SyncRefusal, expected);
    // Builds the conditions from the row's mask and start, and compares the refusal with the row's
    // expectation.
    QCOMPARE(syncRefusal(ruleConditions(start, facts)), expected);
}

BREVARO_TEST_APPLESS_MAIN(SyncRuleTest)

} // namespace brevaro

#include "tst_syncrule.moc"
