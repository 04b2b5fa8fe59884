#include "support/ModelDump.h"

#include "model/WholeFile.h"

#include <QAbstractItemModel>
#include <QAssociativeIterable>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointF>
#include <QRectF>
#include <QSequentialIterable>
#include <QSet>
#include <QSizeF>
#include <QTest>
#include <QUrl>

#include <cmath>

namespace brevaro::test {
namespace {

QJsonValue number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

QString isoDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    // With the offset spelled out, also for local times.
    return value.toOffsetFromUtc(value.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The key of an enum value when the enum is known to the meta-object system, else its number.
QJsonValue enumValue(const QMetaEnum &meta, const QVariant &value)
{
    const int raw = value.toInt();
    if (meta.isValid()) {
        const QByteArray key = meta.isFlag() ? meta.valueToKeys(raw) : QByteArray(meta.valueToKey(raw));
        if (!key.isEmpty())
            return QString::fromLatin1(key);
    }
    return raw;
}

QMetaEnum enumOf(QMetaType type)
{
    const QMetaObject *scope = type.metaObject();
    if (!scope)
        return {};
    QByteArray name = type.name();
    name = name.mid(name.lastIndexOf(':') + 1);
    const int index = scope->indexOfEnumerator(name.constData());
    return index < 0 ? QMetaEnum() : scope->enumerator(index);
}

class Dumper
{
public:
    QJsonValue object(const QObject *object);
    QJsonValue model(const QAbstractItemModel *model);

private:
    QJsonValue value(const QVariant &value);
    QJsonValue gadget(const QMetaObject *meta, const void *data);
    QJsonValue rows(const QAbstractItemModel *model, const QModelIndex &parent);
    QJsonValue cell(const QAbstractItemModel *model, const QModelIndex &index);
    // The placeholder for an object dumped before (or being dumped).
    static QJsonValue seen(const QObject *object)
    {
        return QStringLiteral("@seen ") + QString::fromLatin1(object->metaObject()->className());
    }

    QSet<const QObject *> m_visited;
};

QJsonValue Dumper::object(const QObject *object)
{
    if (!object)
        return QJsonValue::Null;
    if (const auto *itemModel = qobject_cast<const QAbstractItemModel *>(object))
        return model(itemModel);
    if (m_visited.contains(object))
        return seen(object);
    m_visited.insert(object);

    QJsonObject result;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable())
            continue;
        const QVariant read = property.read(object);
        result.insert(QString::fromLatin1(property.name()),
                      property.isEnumType() ? enumValue(property.enumerator(), read) : value(read));
    }

    QJsonObject children;
    int position = 0;
    for (const QObject *child : object->children()) {
        const auto *itemModel = qobject_cast<const QAbstractItemModel *>(child);
        if (itemModel && !m_visited.contains(child)) {
            const QString key = child->objectName().isEmpty()
                ? QString::fromLatin1(child->metaObject()->className()) + u'#' + QString::number(position)
                : child->objectName();
            children.insert(key, model(itemModel));
        }
        ++position;
    }
    if (!children.isEmpty())
        result.insert(QStringLiteral("@children"), children);
    return result;
}

QJsonValue Dumper::model(const QAbstractItemModel *model)
{
    if (!model)
        return QJsonValue::Null;
    if (m_visited.contains(model))
        return seen(model);
    m_visited.insert(model);
    return rows(model, {});
}

QJsonValue Dumper::rows(const QAbstractItemModel *model, const QModelIndex &parent)
{
    QJsonArray result;
    const int columns = model->columnCount(parent);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QJsonValue entry;
        if (columns <= 1) {
            entry = cell(model, model->index(row, 0, parent));
        } else {
            QJsonArray cells;
            for (int column = 0; column < columns; ++column)
                cells.append(cell(model, model->index(row, column, parent)));
            entry = cells;
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first)) {
            QJsonObject withChildren = entry.toObject();
            withChildren.insert(QStringLiteral("@children"), rows(model, first));
            entry = withChildren;
        }
        result.append(entry);
    }
    return result;
}

QJsonValue Dumper::cell(const QAbstractItemModel *model, const QModelIndex &index)
{
    QJsonObject result;
    const QHash<int, QByteArray> roles = model->roleNames();
    for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
        const QVariant data = model->data(index, role.key());
        // Qt's own roles appear in every model's names; only those the model fills count.
        if (role.key() < Qt::UserRole && !data.isValid())
            continue;
        result.insert(QString::fromLatin1(role.value()), value(data));
    }
    return result;
}

QJsonValue Dumper::gadget(const QMetaObject *meta, const void *data)
{
    QJsonObject result;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant read = property.readOnGadget(data);
        result.insert(QString::fromLatin1(property.name()),
                      property.isEnumType() ? enumValue(property.enumerator(), read) : value(read));
    }
    return result;
}

QJsonValue Dumper::value(const QVariant &variant)
{
    if (!variant.isValid())
        return QJsonValue::Null;
    const QMetaType type = variant.metaType();
    switch (type.id()) {
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    case QMetaType::Bool:
        return variant.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QJsonValue(variant.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(variant.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return variant.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(variant.toByteArray());
    case QMetaType::QDateTime:
        return isoDateTime(variant.toDateTime());
    case QMetaType::QDate:
        return variant.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return variant.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QColor:
        return variant.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QUrl:
        return variant.toUrl().toString();
    case QMetaType::QPoint:
    case QMetaType::QPointF: {
        const QPointF point = variant.toPointF();
        return QJsonObject{{QStringLiteral("x"), number(point.x())}, {QStringLiteral("y"), number(point.y())}};
    }
    case QMetaType::QSize:
    case QMetaType::QSizeF: {
        const QSizeF size = variant.toSizeF();
        return QJsonObject{{QStringLiteral("width"), number(size.width())},
                           {QStringLiteral("height"), number(size.height())}};
    }
    case QMetaType::QRect:
    case QMetaType::QRectF: {
        const QRectF rect = variant.toRectF();
        return QJsonObject{{QStringLiteral("x"), number(rect.x())},
                           {QStringLiteral("y"), number(rect.y())},
                           {QStringLiteral("width"), number(rect.width())},
                           {QStringLiteral("height"), number(rect.height())}};
    }
    case QMetaType::QJsonValue:
        return variant.toJsonValue();
    case QMetaType::QJsonObject:
        return variant.toJsonObject();
    case QMetaType::QJsonArray:
        return variant.toJsonArray();
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = variant.toJsonDocument();
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject result;
        const QVariantMap map = variant.toMap();
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            result.insert(entry.key(), value(entry.value()));
        return result;
    }
    default:
        break;
    }

    if (type.flags() & QMetaType::PointerToQObject)
        return object(variant.value<QObject *>());
    if (type.flags() & QMetaType::IsEnumeration)
        return enumValue(enumOf(type), variant);
    if ((type.flags() & QMetaType::IsGadget) && type.metaObject())
        return gadget(type.metaObject(), variant.constData());
    const QMetaType mapType = QMetaType::fromType<QVariantMap>();
    if (QMetaType::canConvert(type, mapType)) {
        QVariant converted = variant;
        if (converted.convert(mapType))
            return value(converted);
    }
    if (QMetaType::canConvert(type, QMetaType::fromType<QAssociativeIterable>())) {
        QJsonObject result;
        const QAssociativeIterable map = variant.value<QAssociativeIterable>();
        for (auto entry = map.begin(); entry != map.end(); ++entry)
            result.insert(entry.key().toString(), value(entry.value()));
        return result;
    }
    if (QMetaType::canConvert(type, QMetaType::fromType<QSequentialIterable>())) {
        QJsonArray result;
        for (const QVariant &element : variant.value<QSequentialIterable>())
            result.append(value(element));
        return result;
    }
    if (QMetaType::canConvert(type, QMetaType::fromType<QString>()))
        return variant.toString();
    return QStringLiteral("<") + QString::fromLatin1(type.name()) + u'>';
}

QByteArray documentText(const QJsonValue &dump)
{
    if (dump.isObject())
        return QJsonDocument(dump.toObject()).toJson(QJsonDocument::Indented);
    if (dump.isArray())
        return QJsonDocument(dump.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(QJsonArray{dump}).toJson(QJsonDocument::Indented);
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeWholeFile(path, text);
}

// The first differing line and a few after it, side by side.
QString firstDifference(const QByteArray &expected, const QByteArray &actual)
{
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    QString text = QStringLiteral("first difference at line %1:").arg(line + 1);
    for (qsizetype i = line; i < line + 4; ++i) {
        if (i < want.size())
            text += QStringLiteral("\n  - ") + QString::fromUtf8(want[i]);
        if (i < got.size())
            text += QStringLiteral("\n  + ") + QString::fromUtf8(got[i]);
    }
    return text;
}

} // namespace

QJsonValue dumpObject(const QObject *viewModel)
{
    return Dumper().object(viewModel);
}

QJsonValue dumpModel(const QAbstractItemModel *model)
{
    return Dumper().model(model);
}

void verifyGolden(const QJsonValue &dump, const QString &goldenFile)
{
    const QByteArray actual = documentText(dump);
    const QString failFile = goldenFile + QStringLiteral(".fail");
    if (qEnvironmentVariableIntValue("BREVARO_UPDATE_GOLDEN") == 1) {
        if (!writeFile(goldenFile, actual))
            QTest::qFail(qPrintable(QStringLiteral("cannot write ") + goldenFile), __FILE__, __LINE__);
        QFile::remove(failFile);
        return;
    }

    QFile file(goldenFile);
    if (!file.open(QIODevice::ReadOnly)) {
        writeFile(failFile, actual);
        QTest::qFail(qPrintable(QStringLiteral("no golden file %1; the dump is in %2 (BREVARO_UPDATE_GOLDEN=1 writes it)")
                                    .arg(goldenFile, failFile)),
                     __FILE__, __LINE__);
        return;
    }
    const QByteArray expected = file.readAll();
    if (expected == actual) {
        QFile::remove(failFile);
        return;
    }
    writeFile(failFile, actual);
    QTest::qFail(qPrintable(QStringLiteral("%1 differs from the golden file; the dump is in %2 "
                                           "(BREVARO_UPDATE_GOLDEN=1 rewrites it)\n")
                                .arg(QFileInfo(goldenFile).fileName(), failFile)
                            + firstDifference(expected, actual)),
                 __FILE__, __LINE__);
}

} // namespace brevaro::test
