#pragma once

#include "support/ModelDump.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QObject>
#include <QSet>

namespace brevaro::test {

// Every list model the view-model (or a view-model it holds) hands QML, under the model tester
// for as long as the model lives.
inline void testModels(QObject *viewModel, QSet<QObject *> &seen)
{
    if (!viewModel || seen.contains(viewModel))
        return;
    seen.insert(viewModel);
    const QMetaObject *meta = viewModel->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        auto *object = meta->property(i).read(viewModel).value<QObject *>();
        if (auto *model = qobject_cast<QAbstractItemModel *>(object))
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        else
            testModels(object, seen);
    }
}

// A screen's view-model: its list models checked, its output against the golden file.
inline void verifyViewModel(QObject *viewModel, const QString &goldenFile)
{
    QSet<QObject *> seen;
    testModels(viewModel, seen);
    verifyGolden(dumpObject(viewModel), goldenFile);
}

} // namespace brevaro::test
