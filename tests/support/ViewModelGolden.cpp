/*
 * Puts each item model a view-model reaches under Qt's model tester, once per model, then checks
 * the view-model's dump against a golden file. The walk follows object properties and direct child
 * models, and a shared seen-set stops cycles and repeats. Machine folders in the dump are swapped
 * for marks before the comparison.
 */
#include "support/ViewModelGolden.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QObject>
#include <QSet>
#include <QUrl>

namespace brevaro::test {
namespace {

void testModel(QAbstractItemModel *model)
{
    // An earlier call already attached a tester here; a second one would check every change twice.
    if (model->findChild<QAbstractItemModelTester *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // Parented to the model, the tester is deleted with it.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}

void testModelsBelow(QObject *object, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    // The walk stops at a model; its own properties and children are not followed.
    if (auto *model = qobject_cast<QAbstractItemModel *>(object)) {
        testModel(model);
        return;
    }
    const QMetaObject *meta = object->metaObject();
    // Starting after QObject's own properties skips objectName; values that are not objects read
    // as null, which the first check drops.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        testModelsBelow(meta->property(i).read(object).value<QObject *>(), seen);
    // Models no property reaches still reach QML through the object (the dump lists them too).
    for (auto *model : object->findChildren<QAbstractItemModel *>(QString(), Qt::FindDirectChildrenOnly))
        testModelsBelow(model, seen);
}

QJsonValue withFolderMarks(const QJsonValue &dump, const QList<FolderMark> &folders)
{
    if (folders.isEmpty())
        return dump;
    QString text = QString::fromUtf8(QJsonDocument(dump.toObject()).toJson());
    for (const FolderMark &folder : folders)
        text.replace(QUrl::fromLocalFile(folder.folder).toString(), folder.mark);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

void testModels(QObject *viewModel)
{
    QSet<QObject *> seen;
    testModelsBelow(viewModel, seen);
}

void verifyViewModel(QObject *viewModel, const QString &goldenFile, const QList<FolderMark> &folders)
{
    testModels(viewModel);
    verifyGolden(withFolderMarks(dumpObject(viewModel), folders), goldenFile);
}

} // namespace brevaro::test
