#pragma once

#include "model/codec/RecordInfo.h"
#include "model/codec/VariantView.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <functional>

#include <vector>

// A list the screens show, as a model whose roles are the record's field names. Rows are converted
// field by field when a delegate asks, never as a whole list.
namespace brevaro {

class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return m_roles; }
    int count() const { return m_count; }
    // One row as a map of all its fields, for a detail view.
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

protected:
    RecordListModel(QHash<int, QByteArray> roles, int count, QObject *parent);
    // The value of field `field` (0-based, declaration order) of row `row`.
    virtual QVariant fieldValue(int row, int field) const = 0;
    // Call between the change of the rows and any read of them.
    void beginReplace() { beginResetModel(); }
    void endReplace(int count);
    // One row comes in or goes at `row`: the begin before the change of the rows, the end after it.
    void beginInsert(int row) { beginInsertRows({}, row, row); }
    void endInsert();
    void beginRemove(int row) { beginRemoveRows({}, row, row); }
    void endRemove();

private:
    QHash<int, QByteArray> m_roles;
    int m_count = 0;
};

namespace detail {

// The roles of a described row type: one per field, in declaration order from Qt::UserRole.
template <class T>
QHash<int, QByteArray> recordRoles()
{
    QHash<int, QByteArray> names;
    int role = Qt::UserRole;
    boost::mp11::mp_for_each<json::detail::Members<T>>(
        [&](auto member) { names.insert(role++, QByteArray(decltype(member)::name)); });
    return names;
}

template <class T>
QVariant recordField(const T &row, int field)
{
    QVariant value;
    int index = 0;
    boost::mp11::mp_for_each<json::detail::Members<T>>([&](auto member) {
        if (index++ == field)
            value = json::toVariant(row.*decltype(member)::pointer);
    });
    return value;
}

// The roles of the fields that differ between two rows.
template <class T>
QList<int> changedRoles(const T &before, const T &after)
{
    QList<int> roles;
    int role = Qt::UserRole;
    boost::mp11::mp_for_each<json::detail::Members<T>>([&](auto member) {
        constexpr auto pointer = decltype(member)::pointer;
        if (!(before.*pointer == after.*pointer))
            roles.push_back(role);
        ++role;
    });
    return roles;
}

} // namespace detail

// A view of a list that someone else owns (the store's published lists).
template <class T>
class RecordList final : public RecordListModel
{
public:
    explicit RecordList(const std::vector<T> &rows, QObject *parent = nullptr)
        : RecordListModel(detail::recordRoles<T>(), int(rows.size()), parent)
        , m_rows(rows)
    {
    }

    // Brackets a replacement of the rows: `replacing` before the change, `replaced` after it.
    void replacing() { beginReplace(); }
    void replaced() { endReplace(int(m_rows.size())); }

private:
    QVariant fieldValue(int row, int field) const override
    {
        return detail::recordField(m_rows[std::size_t(row)], field);
    }

    const std::vector<T> &m_rows;
};

// The rows a screen computes and owns: a view-model sets them whole; equal rows change nothing, so
// the delegates of an unchanged list survive a rebuild.
template <class T>
class RowList final : public RecordListModel
{
public:
    explicit RowList(QObject *parent = nullptr) : RecordListModel(detail::recordRoles<T>(), 0, parent) {}

    const std::vector<T> &rows() const { return m_rows; }

    void setRows(std::vector<T> rows)
    {
        if constexpr (requires(const T &a) { a == a; }) {
            if (rows == m_rows)
                return;
        }
        beginReplace();
        m_rows = std::move(rows);
        endReplace(int(m_rows.size()));
    }

    // Sets the rows, matching them by `keyOf` (a member or a function of the row): a row whose key
    // stays keeps its place and its delegate, and only its changed fields are announced; rows of
    // new keys come in, rows of gone keys go. Only a new order of the staying keys replaces the
    // list whole.
    template <class KeyOf>
    void setRows(std::vector<T> rows, KeyOf keyOf)
    {
        if (rows == m_rows)
            return;
        const auto keyAt = [&](const std::vector<T> &list, std::size_t i) { return std::invoke(keyOf, list[i]); };
        const auto holds = [&](const std::vector<T> &list, const auto &key) {
            return std::any_of(list.begin(), list.end(), [&](const T &row) { return std::invoke(keyOf, row) == key; });
        };
        const auto staying = [&](const std::vector<T> &list, const std::vector<T> &other) {
            std::vector<std::decay_t<decltype(keyAt(list, 0))>> keys;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (holds(other, keyAt(list, i)))
                    keys.push_back(keyAt(list, i));
            }
            return keys;
        };
        if (staying(m_rows, rows) != staying(rows, m_rows)) {
            setRows(std::move(rows));
            return;
        }
        for (std::size_t i = m_rows.size(); i-- > 0;) {
            if (holds(rows, keyAt(m_rows, i)))
                continue;
            beginRemove(int(i));
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(i));
            endRemove();
        }
        // The staying rows now stand in the new order, each at or after its new place.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i < m_rows.size() && keyAt(m_rows, i) == keyAt(rows, i)) {
                const QList<int> roles = detail::changedRoles(m_rows[i], rows[i]);
                if (roles.isEmpty())
                    continue;
                m_rows[i] = std::move(rows[i]);
                Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
                continue;
            }
            beginInsert(int(i));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), std::move(rows[i]));
            endInsert();
        }
    }

private:
    QVariant fieldValue(int row, int field) const override
    {
        return detail::recordField(m_rows[std::size_t(row)], field);
    }

    std::vector<T> m_rows;
};

} // namespace brevaro
