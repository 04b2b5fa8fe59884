#pragma once

#include "store/RecordListModel.h"

#include <vector>

namespace brevaro {

// The rows of one list a view-model shows, owned together with their model. A view-model keeps
// its rows as a described struct here and hands QML `model()`, whose roles are the struct's
// fields; `assign` replaces the rows as a whole.
template <class T>
class RecordRows
{
public:
    explicit RecordRows(QObject *parent)
        : m_model(m_rows, parent)
    {
    }

    void assign(std::vector<T> rows)
    {
        m_model.replacing();
        m_rows = std::move(rows);
        m_model.replaced();
    }
    const std::vector<T> &rows() const { return m_rows; }
    RecordListModel *model() { return &m_model; }

private:
    std::vector<T> m_rows;
    RecordList<T> m_model;
};

} // namespace brevaro
