/*
 * Checks the community and fitness screens against a demo store that is refreshed once for the
 * whole run. Every QML file of the module must compile, each view-model's exposed state must match
 * its golden file, and each screen must render to a PNG with no QML problem recorded. initTestCase
 * builds the store, the community feature and one QML engine, and every slot shares them. The
 * slots create their view-models as children of the test object, so those live until the test case
 * ends. The render helper empties the shared problem list before each render and checks it
 * afterwards.
 */
#include "community/CommunityFeature.h"
#include "community/CommunityViewModel.h"
#include "community/FitnessViewModel.h"
#include "support/AwaitTask.h"
#include "support/DemoStore.h"
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "ui/ComponentRenderer.h"
#include "ui/ScreenChecks.h"
#include "support/TestMain.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

namespace brevaro::test {

namespace {

// Held as a reference, so the clear() calls in initTestCase and render empty the list that
// QmlProblems::all() returns, not a copy of it.
QStringList &problems = test::QmlProblems::all();
// Installed in initTestCase and uninstalled in cleanupTestCase; between those two calls, render
// treats any entry in problems as a failure.
test::QmlProblems recorder;

// Builds a screen's resource URL from its base name: "CommunityView" gives
// qrc:/qt/qml/Brevaro/Community/CommunityView.qml. everyFileCompiles strips ".qml" before calling
// it because the suffix is added here.
QUrl screenFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Community/") + name + QStringLiteral(".qml"));
}

} // namespace

// The community and fitness screens with the demo account's data: each view-model's output against
// its golden file, each screen rendered headless without a QML warning. BREVARO_SCREENSHOT_DIR
// keeps the images.
class TestCommunityScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Locale and time zone are fixed before any view-model exists, so formatted numbers and
        // dates in golden files and renders come out the same on every machine.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        qputenv("TZ", "Europe/Berlin");
        // Installed before anything QML-related is created; the final clear() drops whatever was
        // collected during setup, so the first slot starts from an empty list.
        recorder.install();
        // The feature before the refresh, as in the app: it loads the groups with it.
        m_demo = std::make_unique<test::DemoStore>(false);
        m_feature = std::make_unique<CommunityFeature>(*m_demo->store);
        // Waits up to 30 seconds for the demo data. The next two checks stop the whole test case
        // if community or fitness data did not arrive, since every slot reads them.
        awaitTask(m_demo->store->refreshData(), std::chrono::seconds(30));
        QVERIFY(m_demo->store->community().has_value());
        QVERIFY(m_demo->store->fitness().has_value());
        // Parented to the test object, so the engine and its import path serve every slot for the
        // whole run.
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The temporary directory receives every PNG; an invalid one would make every render fail.
        QVERIFY(m_dir.isValid());
        problems.clear();
    }

    void everyFileCompiles()
    {
        const QDir module(QStringLiteral(":/qt/qml/Brevaro/Community"));
        const QStringList files = module.entryList({QStringLiteral("*.qml")});
        // Requiring at least ten files means a wrong resource path that finds nothing cannot let
        // the loop pass without checking anything.
        QVERIFY(files.size() >= 10);
        for (const QString &file : files) {
            QQmlComponent component(m_engine, screenFile(file.chopped(4)));
            // The file name goes into the failure text, so the file that broke is named.
            QVERIFY2(!component.isError(), qPrintable(file + u' ' + component.errorString()));
        }
    }

    void community()
    {
        // The demo clock is passed here and to the challenge slot, while groupDetail passes an
        // empty one; the golden comparison then sees the same time on each run.
        auto *model = new CommunityViewModel(*m_demo->store, *m_feature, test::DemoStore::clock(), this);
        // settle waits for the store work that the new view-model started before its state is
        // read.
        QVERIFY(settle());
        QCOMPARE(model->showsGroups(), true);
        test::verifyViewModel(model, test::goldenFile(QStringLiteral("community")));
        render(QStringLiteral("community"), QStringLiteral("CommunityView"), model, 2600);
        // The shelf changes what the same screen shows, so a second image is rendered from the
        // same model.
        model->setAchievementShelf(QStringLiteral("Challenges"));
        render(QStringLiteral("community-challenges"), QStringLiteral("CommunityView"), model, 2600);
    }

    void groupDetail()
    {
        auto *model = new CommunityViewModel(*m_demo->store, *m_feature, {}, this);
        // openGroup creates the detail model at once, which the next check needs; its members
        // arrive later.
        model->openGroup(QStringLiteral("grp-elbufer"));
        QVERIFY(model->groupDetail());
        QVERIFY(settle());
        // settle covers only the store, so the detail model's own loading flag is waited for
        // separately before its members state is compared.
        QVERIFY(QTest::qWaitFor([&] { return !model->groupDetail()->loading(); }));
        QCOMPARE(model->groupDetail()->membersState(), QStringLiteral("members"));
        test::verifyViewModel(model->groupDetail(), test::goldenFile(QStringLiteral("group-detail")));
        // The detail model, not the community model, is given to GroupDetailView.
        render(QStringLiteral("group-detail"), QStringLiteral("GroupDetailView"), model->groupDetail(), 1200);
    }

    // An open group brings its own bar with the way back: the community screen asks the stack's bar
    // above it to give way, so only one bar shows.
    void groupPageTakesTheBar()
    {
        auto *model = new CommunityViewModel(*m_demo->store, *m_feature, {}, this);
        QVERIFY(settle());
        QQmlComponent component(m_engine, screenFile(QStringLiteral("CommunityView")));
        // The unique_ptr destroys the screen at the end of the slot, while the model, a child of
        // the test object, lives on.
        std::unique_ptr<QObject> screen(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}}));
        QVERIFY2(screen, qPrintable(component.errorString()));
        // The property is read straight off the QML root object right after each call, so it has
        // to follow openGroup and closeGroup without any wait.
        QCOMPARE(screen->property("coversNavigationBar").toBool(), false);
        model->openGroup(QStringLiteral("grp-elbufer"));
        QVERIFY(model->groupDetail());
        QCOMPARE(screen->property("coversNavigationBar").toBool(), true);
        model->closeGroup();
        QCOMPARE(screen->property("coversNavigationBar").toBool(), false);
    }

    void fitness()
    {
        auto *model = new FitnessViewModel(*m_demo->store, *m_feature, this);
        QVERIFY(settle());
        // loaded() is checked after settle, so a golden mismatch cannot come from data still
        // arriving.
        QVERIFY(model->loaded());
        test::verifyViewModel(model, test::goldenFile(QStringLiteral("fitness")));
        render(QStringLiteral("fitness"), QStringLiteral("FitnessView"), model, 3000);
    }

    void leaderboardNamesWhole_data()
    {
        // The row names only label the output; the test uses just the index.
        QTest::addColumn<int>("scope");
        QTest::newRow("Gesamt · pseudonymisiert") << 0;
        QTest::newRow("Lauftreff Elbufer · Anzeigenamen") << 1;
        QTest::newRow("Radgruppe Nord · Anzeigenamen") << 2;
        QTest::newRow("Altersgruppe 40–49 · Anzeigenamen") << 3;
    }

    // Every leaderboard's names are shown whole: beside a long value ("416.145,2 Schritte") a
    // display name wraps rather than losing its end.
    void leaderboardNamesWhole()
    {
        QFETCH(int, scope);
        auto *model = new FitnessViewModel(*m_demo->store, *m_feature, this);
        QVERIFY(settle());
        // Guards the index against the scope list the model offers, so a shorter demo list fails
        // here rather than inside chooseScope.
        QVERIFY(scope < model->property("scopeOptions").value<QAbstractItemModel *>()->rowCount());
        model->chooseScope(scope);
        QVERIFY(settle());
        QCOMPARE(model->property("scopeIndex").toInt(), scope);
        const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model)}};
        // Built by hand instead of through render, so the margin and a check on the rendered item
        // tree can be set.
        ComponentRendering rendering{screenFile(QStringLiteral("FitnessView")), properties, {390, 3000}};
        rendering.margin = 0;
        rendering.check = [](QQuickItem &root) { return textsFit(root); };
        // Every data row writes the same scope.png, and it is never copied to the screenshot
        // directory.
        const auto error = renderComponentToPng(*m_engine, rendering, m_dir.filePath(QStringLiteral("scope.png")));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
    }

    // Last: it writes to the demo server. The form as the user fills it, sent to the demo server,
    // comes back among the challenges with the dates it was sent with.
    void friendChallengeReachesTheServer()
    {
        auto *model = new CommunityViewModel(*m_demo->store, *m_feature, test::DemoStore::clock(), this);
        QVERIFY(settle());
        const auto &friends = m_demo->store->community()->friends;
        // Only an accepted friend can be picked; the next check fails the slot if the demo data
        // has none.
        const auto confirmed = std::find_if(friends.begin(), friends.end(), [](const Friend &f) { return f.status == u"accepted"; });
        QVERIFY(confirmed != friends.end());
        model->toggleChallengeCreator();
        model->setChallengeTitle(QStringLiteral("Wochenendrunde"));
        // Typed with a decimal comma, as in the German locale; the challenge that comes back must
        // carry 12.5.
        model->setChallengeTargetText(QStringLiteral("12,5"));
        model->setChallengeDays(7);
        model->setFriendSelected(confirmed->id, true);
        // Awaited, so the checks below run after the send has finished.
        QVERIFY(awaitTask(model->sendFriendChallengeNow()));
        // value_or turns an absent message into an empty string, so "no error" and an empty error
        // compare equal.
        QCOMPARE(m_demo->store->errorMessage().value_or(QString()), QString());
        QVERIFY(!model->showChallengeCreator());
        const auto &challenges = m_demo->store->community()->challenges;
        const auto sent = std::find_if(challenges.begin(), challenges.end(),
                                       [](const Challenge &c) { return c.title == u"Wochenendrunde"; });
        QVERIFY(sent != challenges.end());
        QCOMPARE(sent->target, 12.5);
        // With setChallengeDays(7), the challenge starts at the demo clock's now and ends exactly
        // seven days later.
        QCOMPARE(toQDateTime(sent->startsAt), toQDateTime(test::DemoStore::now()));
        QCOMPARE(toQDateTime(sent->endsAt), toQDateTime(test::DemoStore::now()).addDays(7));
    }

    void cleanupTestCase() { recorder.uninstall(); }

private:
    bool settle()
    {
        // The 50 ms let work that the view-model queued on construction begin before settled() is
        // asked; after that, settle waits up to 15 seconds.
        QTest::qWait(50);
        return QTest::qWaitFor([&] { return m_demo->settled(); }, 15000);
    }

    void render(const QString &name, const QString &component, QObject *model, int height)
    {
        // Cleared per render, so a problem is blamed on the screen that produced it.
        problems.clear();
        const QString file = m_dir.filePath(name + QStringLiteral(".png"));
        const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model)}};
        const auto error = renderComponentToPng(*m_engine, {screenFile(component), properties, {390, height}}, file);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // A successful render must also leave a readable image.
        QVERIFY(!QImage(file).isNull());
        const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
        if (!keep.isEmpty()) {
            // The old copy is removed first because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(keep + u'/' + name + QStringLiteral(".png"));
            QFile::copy(file, keep + u'/' + name + QStringLiteral(".png"));
        }
    }

    // Declared before m_feature, so it is destroyed after the feature that was built on its store.
    std::unique_ptr<test::DemoStore> m_demo;
    std::unique_ptr<CommunityFeature> m_feature;
    // Owned through its parent, the test object, not through this pointer.
    QQmlEngine *m_engine = nullptr;
    // QTemporaryDir removes itself and the images when the test object is destroyed.
    QTemporaryDir m_dir;
};

BREVARO_TEST_MAIN(TestCommunityScreens)

} // namespace brevaro::test

#include "tst_communityscreens.moc"
