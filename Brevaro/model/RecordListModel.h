#pragma once

#include "model/codec/RecordInfo.h"
#include "model/codec/VariantView.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include <boost/mp11/algorithm.hpp>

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

private:
    QVariant fieldValue(int row, int field) const override
    {
        return detail::recordField(m_rows[std::size_t(row)], field);
    }

    std::vector<T> m_rows;
};

} // namespace brevaro
