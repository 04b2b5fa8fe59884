/*
 * Tests the dump helpers that turn a view-model's properties and item models into JSON, and the
 * golden-file check built on them. dumptest::ViewModel exposes one property of each kind the dump
 * must handle: enum, color, time, NaN, list, gadget, gadget list, record model and sub-object. It
 * also owns a model that no property reaches. Each test reads the JSON from dumpObject or
 * dumpModel, or drives verifyGolden and testModels. verifyGolden is driven through the update
 * flag, a match, a mismatch and a missing file.
 */
#include "support/ModelDump.h"

#include "model/RecordListModel.h"
#include "support/TestMain.h"
#include "support/ViewModelGolden.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <boost/describe.hpp>

namespace brevaro::test {

namespace dumptest {

// Row's fields are registered with Boost.Describe, so its rows dump under the names title, value
// and note.
struct Row
{
    QString title;
    double value = 0;
    std::optional<QString> note;
};
BOOST_DESCRIBE_STRUCT(Row, (), (title, value, note))

class Tile
{
    // Q_GADGET exposes label and count, so a Tile dumps as a JSON object.
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int count MEMBER count)

public:
    QString label;
    int count = 0;
};

// back() returns the parent, forming a cycle the dump must end.
class Sub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QObject *back READ back CONSTANT)

public:
    using QObject::QObject;
    QString text() const { return QStringLiteral("innen"); }
    QObject *back() const { return parent(); }
};

class ViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Mode mode READ mode CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QDateTime when READ when CONSTANT)
    Q_PROPERTY(double ratio READ ratio CONSTANT)
    Q_PROPERTY(QVariantList list READ list CONSTANT)
    Q_PROPERTY(dumptest::Tile tile READ tile CONSTANT)
    Q_PROPERTY(QList<dumptest::Tile> tiles READ tiles CONSTANT)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(QObject *sub READ sub CONSTANT)

public:
    // Q_ENUM makes the dump write the key name, so Speed appears as "Speed".
    enum class Mode { Altitude, Speed };
    Q_ENUM(Mode)

    ViewModel()
        : m_rows(this)
        , m_sub(this)
        , m_hidden(this)
    {
        // The first row's note is nullopt, so the dump must write null for it.
        m_rows.setRows({{QStringLiteral("Schritte"), 8200, std::nullopt}, {QStringLiteral("Puls"), 52.5, QStringLiteral("Ruhe")}});
        // m_hidden is a child model with no property, so it shows only under "@children".
        m_hidden.appendRow(new QStandardItem(QStringLiteral("verborgen")));
    }

    QString title() const { return QStringLiteral("Übersicht"); }
    Mode mode() const { return Mode::Speed; }
    // 44, 199, 139 are 2c, c7, 8b in hex; with full alpha the dump writes "#ff2cc78b".
    QColor color() const { return QColor(44, 199, 139); }
    // Berlin in December is UTC+1, hence "+01:00" in the expected string.
    QDateTime when() const { return QDateTime(QDate(2026, 12, 12), QTime(17, 40), QTimeZone("Europe/Berlin")); }
    // JSON has no NaN, so the dump writes it as the string "nan".
    double ratio() const { return qQNaN(); }
    QVariantList list() const { return {1, QStringLiteral("zwei"), QVariantMap{{QStringLiteral("drei"), true}}}; }
    Tile tile() const { return {QStringLiteral("Kachel"), 3}; }
    // The second tile's count is 0, which checks that zero is kept, not dropped.
    QList<Tile> tiles() const { return {tile(), {QStringLiteral("Zweite"), 0}}; }
    QAbstractItemModel *rows() { return &m_rows; }
    QObject *sub() { return &m_sub; }

private:
    // All three members are parented to the view-model. Two of them, m_rows and m_hidden, are the
    // direct child models counted in everyModelUnderTheTesterOnce.
    RowList<Row> m_rows;
    Sub m_sub;
    QStandardItemModel m_hidden;
};

} // namespace dumptest

class TestModelDump : public QObject
{
    Q_OBJECT

private slots:
    void dumpsEveryKindOfValue();
    void treeModelsCarryTheirChildren();
    void goldenFileRoundTrip();
    void everyModelUnderTheTesterOnce();

private:
    // One temporary folder holds the golden files for goldenFileRoundTrip.
    QTemporaryDir m_dir;
};

void TestModelDump::dumpsEveryKindOfValue()
{
    dumptest::ViewModel model;
    const QJsonObject dump = dumpObject(&model).toObject();
    QCOMPARE(dump.value(u"title"), QJsonValue(QStringLiteral("Übersicht")));
    QCOMPARE(dump.value(u"mode"), QJsonValue(QStringLiteral("Speed")));
    QCOMPARE(dump.value(u"color"), QJsonValue(QStringLiteral("#ff2cc78b")));
    QCOMPARE(dump.value(u"when"), QJsonValue(QStringLiteral("2026-12-12T17:40:00.000+01:00")));
    QCOMPARE(dump.value(u"ratio"), QJsonValue(QStringLiteral("nan")));
    QCOMPARE(dump.value(u"list").toArray().at(2).toObject().value(u"drei"), QJsonValue(true));
    QCOMPARE(dump.value(u"tile").toObject().value(u"label"), QJsonValue(QStringLiteral("Kachel")));
    QCOMPARE(dump.value(u"tiles").toArray().size(), 2);
    QCOMPARE(dump.value(u"tiles").toArray().at(1).toObject().value(u"count"), QJsonValue(0));
    // A described record's rows by their field names, an absent optional as null.
    const QJsonArray rows = dump.value(u"rows").toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toObject().value(u"title"), QJsonValue(QStringLiteral("Schritte")));
    QCOMPARE(rows.at(0).toObject().value(u"note"), QJsonValue(QJsonValue::Null));
    QCOMPARE(rows.at(1).toObject().value(u"value"), QJsonValue(52.5));
    // Described records carry their fields only, not a display role.
    QVERIFY(!rows.at(0).toObject().contains(u"display"));
    // A sub-object by its properties; a way back to an object already dumped is only named.
    const QJsonObject sub = dump.value(u"sub").toObject();
    QCOMPARE(sub.value(u"text"), QJsonValue(QStringLiteral("innen")));
    QVERIFY(sub.value(u"back").toString().startsWith(u"@seen "));
    // A child model that no property reaches, with the default roles it fills.
    const QJsonObject children = dump.value(u"@children").toObject();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.begin()->toArray().at(0).toObject().value(u"display"), QJsonValue(QStringLiteral("verborgen")));
    // objectName is left out of the dump.
    QVERIFY(!dump.contains(u"objectName"));
}

void TestModelDump::treeModelsCarryTheirChildren()
{
    QStandardItemModel tree;
    auto *parent = new QStandardItem(QStringLiteral("Woche"));
    parent->appendRow(new QStandardItem(QStringLiteral("Montag")));
    tree.appendRow(parent);
    // Child rows of a tree item are nested under "@children" of their parent row.
    const QJsonArray rows = dumpModel(&tree).toArray();
    QCOMPARE(rows.size(), 1);
    const QJsonArray children = rows.at(0).toObject().value(u"@children").toArray();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.at(0).toObject().value(u"display"), QJsonValue(QStringLiteral("Montag")));
}

void TestModelDump::goldenFileRoundTrip()
{
    QVERIFY(m_dir.isValid());
    // The sub folder does not exist yet, so writing must create it.
    const QString golden = m_dir.filePath(QStringLiteral("sub/model.json"));
    const QJsonObject first{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}};

    // The flag writes the file, creating its folder.
    qputenv("BREVARO_UPDATE_GOLDEN", "1");
    verifyGolden(first, golden);
    qunsetenv("BREVARO_UPDATE_GOLDEN");
    QVERIFY(QFile::exists(golden));

    // A matching dump passes and leaves no .fail file.
    verifyGolden(first, golden);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!QFile::exists(golden + QStringLiteral(".fail")));

    // A changed value fails and leaves the new dump beside the file.
    QEXPECT_FAIL("", "a changed value must fail", Continue);
    verifyGolden(QJsonObject{{QStringLiteral("a"), 2}, {QStringLiteral("b"), QStringLiteral("x")}}, golden);
    QFile fail(golden + QStringLiteral(".fail"));
    QVERIFY(fail.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(fail.readAll()).object().value(u"a"), QJsonValue(2));

    // A missing file fails too, rather than passing empty.
    QEXPECT_FAIL("", "a missing golden file must fail", Continue);
    // A missing file must fail and still leave the dump as missing.json.fail.
    verifyGolden(first, m_dir.filePath(QStringLiteral("missing.json")));
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("missing.json.fail"))));
}

// The models a property reaches and those among the children, each with one tester however often
// it is reached; the property cycle (sub.back) ends.
void TestModelDump::everyModelUnderTheTesterOnce()
{
    dumptest::ViewModel model;
    testModels(&model);
    // A second call must not add a second tester to any model.
    testModels(&model);
    const auto models = model.findChildren<QAbstractItemModel *>(QString(), Qt::FindDirectChildrenOnly);
    // The two are m_rows and m_hidden; m_sub is not a model.
    QCOMPARE(models.size(), 2);
    for (const QAbstractItemModel *list : models)
        QCOMPARE(list->findChildren<QAbstractItemModelTester *>().size(), 1);
}

BREVARO_TEST_GUILESS_MAIN(TestModelDump)

} // namespace brevaro::test

#include "tst_modeldump.moc"
