/*
 * Tests check that AppUpdateSectionModel builds its German texts from the state of a
 * FixedAppUpdateSource: the installed version, whether an install offer exists, the status line
 * and the check button. The model reads whichever source setSource gives it. It forwards user
 * checks only while no check is running, and it emits changed when the source's state changes.
 */
#include "ui/AppUpdateSectionModel.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace brevaro {

namespace {
using State = FixedAppUpdateSource::State;
using Offer = std::optional<AppReleaseOffer>;
using Text = std::optional<QString>;
} // namespace

class TestUpdateSection : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void checkingDisablesTheButton();
    void followsItsSource();
};

void TestUpdateSection::rows_data()
{
    QTest::addColumn<Text>("version");
    QTest::addColumn<Text>("build");
    QTest::addColumn<Offer>("update");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("install");
    // The installed text needs both version and build and reads Unbekannt if either is missing.
    // The install text stays empty unless an offer exists.
    QTest::newRow("version and build") << Text("1.4") << Text("57") << Offer() << "1.4 (Build 57)" << "";
    QTest::newRow("build missing") << Text("1.4") << Text() << Offer() << "Unbekannt" << "";
    QTest::newRow("version missing") << Text() << Text("57") << Offer() << "Unbekannt" << "";
    QTest::newRow("release found") << Text("1.4") << Text("57") << Offer(AppReleaseOffer{"1.5", "61"})
                                   << "1.4 (Build 57)" << "Version 1.5 (Build 61) installieren";
}

void TestUpdateSection::rows()
{
    QFETCH(Text, version);
    QFETCH(Text, build);
    QFETCH(Offer, update);
    QFETCH(QString, installed);
    QFETCH(QString, install);
    FixedAppUpdateSource source;
    // The fourth State field marks a running check, and the fifth is the status text shown while
    // no check runs.
    source.setState(State{version, build, update, false, QStringLiteral("Kein neueres Update verfügbar."), {}});
    AppUpdateSectionModel section;
    section.setSource(&source);
    QCOMPARE(section.header(), "App-Version");
    QCOMPARE(section.installedLabel(), "Installiert");
    QCOMPARE(section.installedText(), installed);
    QCOMPARE(section.hasUpdate(), update.has_value());
    QCOMPARE(section.installText(), install);
    QCOMPARE(section.statusLine(), "Kein neueres Update verfügbar.");
}

void TestUpdateSection::checkingDisablesTheButton()
{
    FixedAppUpdateSource source;
    source.setState(State{"1.4", "57", std::nullopt, true, QStringLiteral("Kein neueres Update verfügbar."), {}});
    AppUpdateSectionModel section;
    section.setSource(&source);
    QVERIFY(section.checking());
    QCOMPARE(section.statusLine(), "Updates werden geprüft …");
    // While a check runs the request is dropped, so the source counts no user check; once the
    // state clears, one call counts as one.
    section.checkForUpdates();
    QCOMPARE(source.userChecks(), 0);

    source.setState(State{"1.4", "57", std::nullopt, false, QStringLiteral("Kein neueres Update verfügbar."), {}});
    section.checkForUpdates();
    QCOMPARE(source.userChecks(), 1);
    QCOMPARE(section.checkButtonText(), "Nach Updates suchen");
}

void TestUpdateSection::followsItsSource()
{
    FixedAppUpdateSource source;
    AppUpdateSectionModel section;
    section.setSource(&source);
    QSignalSpy changed(&section, &AppUpdateSectionModel::changed);
    // One state change gives exactly one changed signal, and the status line follows the new text.
    source.setState(State{"1.4", "57", AppReleaseOffer{"1.5", "61"}, false, QStringLiteral("Version 1.5 (Build 61) ist verfügbar."), {}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(section.statusLine(), "Version 1.5 (Build 61) ist verfügbar.");
}

BREVARO_TEST_MAIN(TestUpdateSection)

} // namespace brevaro

#include "tst_updatesection.moc"
