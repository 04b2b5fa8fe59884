/*
 * Shared plumbing of the list models: reads turn a role into a 0-based field index and ask the
 * subclass for the value, and the end-of-change helpers keep the cached row count in step with the
 * rows and announce count changes.
 */
#include "model/RecordListModel.h"

namespace brevaro {

RecordListModel::RecordListModel(QHash<int, QByteArray> roles, int count, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
    , m_count(count)
{
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles start at Qt::UserRole, so role UserRole+2 reads field 2; a role below that or past the
    // declared fields gives an empty value.
    const int field = role - Qt::UserRole;
    if (field < 0 || field >= m_roles.size())
        return {};
    return fieldValue(index.row(), field);
}

QVariantMap RecordListModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= m_count)
        return map;
    for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), fieldValue(row, it.key() - Qt::UserRole));
    return map;
}

void RecordListModel::endReplace(int count)
{
    const bool countChanges = count != m_count;
    m_count = count;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void RecordListModel::endInsert()
{
    ++m_count;
    endInsertRows();
    Q_EMIT countChanged();
}

void RecordListModel::endRemove()
{
    --m_count;
    endRemoveRows();
    Q_EMIT countChanged();
}

} // namespace brevaro
