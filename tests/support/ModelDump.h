#pragma once

#include <QJsonValue>
#include <QString>

class QAbstractItemModel;
class QObject;

// Golden files of what a view-model hands QML: a JSON dump of its readable properties, compared
// with a file in the tree so that a changed key or value shows up in review.
//
//   verifyGolden(dumpObject(&model), QStringLiteral(BREVARO_GOLDEN_DIR "/overview.json"));
//
// BREVARO_UPDATE_GOLDEN=1 rewrites the files instead of comparing. A mismatch writes the new dump
// beside the file as `<file>.fail` (diff the two) and fails the running test with the first lines
// that differ. The dump must not depend on the clock or the machine: give the view-model a fixed
// clock and fixed data.
namespace brevaro::test {

// Every readable property declared below QObject, keyed by name. Values:
// - text, numbers, booleans, null as themselves; enums by their key; QColor "#aarrggbb";
//   dates and times in ISO 8601 with offset; QUrl as text; points, sizes, rects as objects;
// - lists and maps element by element;
// - gadgets (QML_VALUE_TYPE) by their properties; described records and other types with a
//   converter to QVariantMap by their fields;
// - an item model by dumpModel(); any other QObject by dumpObject() (each object once);
// - item models among the object's children that no property reaches, under "@children",
//   keyed by object name (or class name and position).
QJsonValue dumpObject(const QObject *viewModel);

// The model's rows in order, each an object of its role names (roleNames()) with their values;
// Qt's built-in roles that hold no value are left out. Rows with children carry them under
// "@children".
QJsonValue dumpModel(const QAbstractItemModel *model);

// Compares `dump` with the JSON file `goldenFile` (an absolute path, typically under the test's
// source folder), as described above.
void verifyGolden(const QJsonValue &dump, const QString &goldenFile);

} // namespace brevaro::test
