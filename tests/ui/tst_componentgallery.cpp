/*
 * Renders every entry of the component gallery to a PNG through a QML engine set up like the
 * app's. A row fails on any recorded QML problem, a render error, a wrong image width, or a drawn
 * or blank image that does not match the entry's blank flag. The data rows come from the gallery's
 * entries, so initTestCase must build the gallery first. A global recorder collects engine
 * messages for the whole run and is uninstalled in cleanupTestCase. A separate test checks that an
 * unknown component yields a German error and writes no file.
 */
#include "model/Iso8601.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"
#include "ui/ComponentGallery.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include "support/QmlProblems.h"
#include "support/TextLayout.h"

namespace brevaro {

namespace {

QStringList &problems = test::QmlProblems::all();
// Lives at namespace scope so it can stay installed across all test functions until
// cleanupTestCase.
test::QmlProblems recorder;

} // namespace

// Every shared component renders headless with empty, one-value and full data, without a single
// QML warning. Runs at 100 % and (as a second test) at 200 % scale.
class TestComponentGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void render_data();
    void render();
    void missingComponentIsAnError();
    void cleanupTestCase() { recorder.uninstall(); }

private:
    QQmlEngine *m_engine = nullptr;
    ComponentGallery *m_gallery = nullptr;
    QTemporaryDir m_dir;
};

void TestComponentGallery::initTestCase()
{
    // As the app starts: German formats, its controls style.
    useAppLocale();
    useAppStyle();
    recorder.install();
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QTimeZone zone("Europe/Berlin");
    // A fixed instant and zone give dates that render the same on every run.
    const Timestamp now = fromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(17, 40), zone));
    m_gallery = new ComponentGallery(now, zone, this);
    QVERIFY(m_dir.isValid());
}

void TestComponentGallery::render_data()
{
    QTest::addColumn<int>("index");
    // QtTest runs initTestCase before any _data function, so m_gallery is already set here; each
    // entry name becomes a row name.
    for (std::size_t i = 0; i < m_gallery->entries().size(); ++i)
        QTest::newRow(m_gallery->entries()[i].name.toLatin1().constData()) << int(i);
}

void TestComponentGallery::render()
{
    QFETCH(int, index);
    const ComponentGallery::Entry &entry = m_gallery->entries()[std::size_t(index)];
    // Messages from earlier rows are dropped, so only this row's problems can fail it.
    test::QmlProblems::all().clear();
    const QString file = m_dir.filePath(entry.name + QStringLiteral(".png"));
    // The check is set on a copy, so the gallery's own entry is left unchanged.
    ComponentRendering rendering = entry.rendering;
    rendering.check = test::textsApart;
    const auto error = renderComponentToPng(*m_engine, rendering, file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(test::QmlProblems::all().isEmpty(), qPrintable(test::QmlProblems::all().join(u'\n')));
    const QImage image(file);
    QVERIFY(!image.isNull());
    // The expected width is 390 logical pixels times the scale, e.g. 780 at a factor of 2.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
    QCOMPARE(image.width(), qRound(390 * scale));
    // Something was drawn on the background, unless the component shows nothing by design.
    const QRgb background = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixel(x, y) != background;
    }
    QCOMPARE(drawn, !entry.blank);
    // Kept for a look when asked to.
    const QString keep = qEnvironmentVariable("BREVARO_GALLERY_DIR");
    // Copies each image to that directory only when the variable is set and not empty.
    if (!keep.isEmpty())
        QFile::copy(file, keep + u'/' + entry.name + QStringLiteral(".png"));
}

void TestComponentGallery::missingComponentIsAnError()
{
    const QString file = m_dir.filePath(QStringLiteral("missing.png"));
    // An unknown component at width 390 and height 0 with no data must fail to load.
    const auto error = renderComponentToPng(*m_engine, {sharedComponentUrl(QStringLiteral("NoSuchChart")), {}, {390, 0}}, file);
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(QStringLiteral("Die Ansicht konnte nicht geladen werden")), qPrintable(*error));
    QVERIFY(!QFile::exists(file));
    // Clears the engine's own report of the missing file so it cannot fail a later test.
    test::QmlProblems::all().clear(); // the engine reports the missing file too
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestComponentGallery)

} // namespace brevaro

#include "tst_componentgallery.moc"
