#pragma once

#include "support/ModelDump.h"

#include <QList>
#include <QString>

class QObject;

// The one check of a screen's view-model: its list models under Qt's model tester, its output
// against a golden file (support/ModelDump.h).
//
//   verifyViewModel(&page, goldenFile(QStringLiteral("training")));
namespace brevaro::test {

// A folder of the test machine that shows up in the output (as a file URL), and the mark the
// golden file has in its place, so the file is the same on every machine.
struct FolderMark
{
    QString folder;
    QString mark;
};

// Every list model the view-model hands QML, directly or through an object it holds, and the
// item models among its children, under QAbstractItemModelTester from now on, for as long as each
// model lives (a model once, however often it is reached). Call it before changes the models must
// signal correctly; verifyViewModel() calls it too.
void testModels(QObject *viewModel);

// testModels(), then the view-model's dump (with `folders` marked) against `goldenFile`.
void verifyViewModel(QObject *viewModel, const QString &goldenFile, const QList<FolderMark> &folders = {});

#ifdef BREVARO_GOLDEN_DIR
// "<name>.json" in the golden/ folder beside the test (the program's BREVARO_GOLDEN_DIR).
inline QString goldenFile(const QString &name)
{
    return QStringLiteral(BREVARO_GOLDEN_DIR "/") + name + QStringLiteral(".json");
}
#endif

} // namespace brevaro::test
