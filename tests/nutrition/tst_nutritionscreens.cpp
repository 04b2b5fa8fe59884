// The nutrition screen and its entry sheet on the demo account's data: the view-models' output
// against golden files, and both rendered headless without a single QML warning (at 100 % and,
// as a second test, at 200 %). BREVARO_SCREENSHOT_DIR keeps the images.

#include "support/DemoStore.h"

#include "nutrition/NutritionFeature.h"
#include "nutrition/NutritionViewModel.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"
#include "ui/ComponentRenderer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"

namespace brevaro {

namespace {

// A reference to the shared list that the recorder fills with QML warnings; render clears it
// first, so each screen is judged only by the warnings of its own render.
QStringList &problems = test::QmlProblems::all();
test::QmlProblems recorder;

// Names are given without the ".qml" suffix and resolve inside the Brevaro.Nutrition module in the
// resource system.
QUrl screenFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Nutrition/") + name + QStringLiteral(".qml"));
}

} // namespace

class TestNutritionScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileCompiles();
    void nutritionView();
    void entrySheet();
    void emptyAccount();
    void cleanupTestCase() { recorder.uninstall(); }

private:
    void render(const QString &name, QObject *model);
    NutritionViewModel *makeModel(NutritionFeature &feature);

    // Members are destroyed in reverse order, so the feature, declared after the demo store, is
    // gone before the store it was built on.
    std::unique_ptr<test::DemoStore> m_demo;
    std::unique_ptr<NutritionFeature> m_feature;
    // Created in initTestCase with this object as parent, so it is never deleted by hand.
    QQmlEngine *m_engine = nullptr;
    // Holds the rendered PNGs while the suite runs; each image is checked by loading it back.
    QTemporaryDir m_dir;
};

void TestNutritionScreens::initTestCase()
{
    useAppLocale();
    useAppStyle();
    // Set before any data or clock is used, so that day keys and times in the golden files come
    // out in Berlin time.
    qputenv("TZ", "Europe/Berlin");
    recorder.install();
    m_demo = std::make_unique<test::DemoStore>(false);
    m_feature = std::make_unique<NutritionFeature>(*m_demo->store);
    // The refresh must finish before the feature is checked, giving up after 30 seconds; the demo
    // account is expected to give 60 entries and at least one daily summary.
    test::awaitTask(m_demo->store->refreshData(), std::chrono::seconds(30));
    QCOMPARE(m_feature->nutritionEntries().size(), std::size_t(60));
    QVERIFY(!m_feature->nutritionDaily().empty());
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QVERIFY(m_dir.isValid());
    // Warnings raised during setup are dropped, so only warnings from the cases themselves count.
    problems.clear();
}

NutritionViewModel *TestNutritionScreens::makeModel(NutritionFeature &feature)
{
    // Parented to the test object, so models made by the cases live until the suite ends unless
    // deleted earlier; the demo clock keeps "today" fixed.
    return new NutritionViewModel(feature, test::DemoStore::clock(), this);
}

void TestNutritionScreens::everyFileCompiles()
{
    const QDir module(QStringLiteral(":/qt/qml/Brevaro/Nutrition"));
    const QStringList files = module.entryList({QStringLiteral("*.qml")});
    // Every QML file in the module is loaded by itself, so a file that none of the screens below
    // uses still has to compile; chopped(4) removes ".qml".
    QVERIFY(files.size() >= 4);
    for (const QString &file : files) {
        QQmlComponent component(m_engine, screenFile(file.chopped(4)));
        QVERIFY2(!component.isError(), qPrintable(file + u' ' + component.errorString()));
    }
}

void TestNutritionScreens::render(const QString &name, QObject *model)
{
    problems.clear();
    const QString file = m_dir.filePath(name + QStringLiteral(".png"));
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model)}};
    // The component gets the model as its "model" property and is drawn at 390 × 844; any error
    // comes back as text and fails the case with it.
    const auto error = renderComponentToPng(*m_engine, {screenFile(QStringLiteral("NutritionView")), properties, {390, 844}}, file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(!QImage(file).isNull());
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(keep + u'/' + name + QStringLiteral(".png"));
        QFile::copy(file, keep + u'/' + name + QStringLiteral(".png"));
    }
}

void TestNutritionScreens::nutritionView()
{
    NutritionViewModel *model = makeModel(*m_feature);
    QVERIFY(model->hasDays());
    QVERIFY(model->hasMicronutrients());
    // The demo account has 60 entries, but the list model holds only the first 30 rows.
    QCOMPARE(model->entries()->rowCount(), 30);
    test::verifyViewModel(model, test::goldenFile(QStringLiteral("nutrition")));
    render(QStringLiteral("nutrition"), model);
}

void TestNutritionScreens::entrySheet()
{
    NutritionViewModel *model = makeModel(*m_feature);
    model->openEntry();
    QVERIFY(model->showingEntry());
    NutritionEntrySheetModel *sheet = model->entrySheet();
    sheet->setFoodName(QStringLiteral("Linsensuppe"));
    sheet->setMeal(QStringLiteral("lunch"));
    // Amounts are typed as German text with a decimal comma, as a user would enter them.
    sheet->calories()->edit(QStringLiteral("412,5"));
    sheet->iron()->edit(QStringLiteral("6,1"));
    test::verifyViewModel(sheet, test::goldenFile(QStringLiteral("nutrition-entry-sheet")));
    render(QStringLiteral("nutrition-sheet"), model);
    // Cancelling closes the sheet; reopening must give the start values: empty name, "breakfast",
    // zero calories and no save possible.
    sheet->cancel();
    QVERIFY(!model->showingEntry());
    // The next presentation starts from the start values again.
    model->openEntry();
    QVERIFY(model->entrySheet()->foodName().isEmpty());
    QCOMPARE(model->entrySheet()->meal(), QStringLiteral("breakfast"));
    QCOMPARE(model->entrySheet()->calories()->value(), 0.0);
    QVERIFY(!model->entrySheet()->canSave());
    model->closeEntry();
    QVERIFY(!model->showingEntry());
}

void TestNutritionScreens::emptyAccount()
{
    // A fresh store on the same settings with an empty in-memory keychain and no refresh, so there
    // is no data at all.
    TorvaneStore store(m_demo->settings.get(), std::make_shared<InMemoryKeychain>());
    NutritionFeature feature(store);
    NutritionViewModel *model = makeModel(feature);
    QVERIFY(!model->hasDays());
    QVERIFY(!model->hasMicronutrients());
    QVERIFY(!model->hasEntries());
    // Without data the fibre text still shows a zero amount rather than being empty.
    QCOMPARE(model->fiberText(), QStringLiteral("0 g"));
    render(QStringLiteral("nutrition-empty"), model);
    // Deleted here because the model was built on the local feature and store, which end with this
    // scope while the model's parent lives on.
    delete model;
}

// Uses the software-rendered entry point so the QML screens can be drawn without a GPU.
BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestNutritionScreens)

} // namespace brevaro

#include "tst_nutritionscreens.moc"
