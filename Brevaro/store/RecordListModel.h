#pragma once

#include "model/codec/Codec.h"
#include "model/codec/RecordInfo.h"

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

template <class T>
class RecordList final : public RecordListModel
{
public:
    explicit RecordList(const std::vector<T> &rows, QObject *parent = nullptr)
        : RecordListModel(roles(), int(rows.size()), parent)
        , m_rows(rows)
    {
    }

    // Brackets a replacement of the rows: `replacing` before the change, `replaced` after it.
    void replacing() { beginReplace(); }
    void replaced() { endReplace(int(m_rows.size())); }

private:
    static QHash<int, QByteArray> roles()
    {
        QHash<int, QByteArray> names;
        int role = Qt::UserRole;
        boost::mp11::mp_for_each<json::detail::Members<T>>(
            [&](auto member) { names.insert(role++, QByteArray(decltype(member)::name)); });
        return names;
    }

    QVariant fieldValue(int row, int field) const override
    {
        QVariant value;
        int index = 0;
        boost::mp11::mp_for_each<json::detail::Members<T>>([&](auto member) {
            if (index++ == field)
                value = json::toVariant(m_rows[std::size_t(row)].*decltype(member)::pointer);
        });
        return value;
    }

    const std::vector<T> &m_rows;
};

} // namespace brevaro
