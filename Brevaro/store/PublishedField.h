#pragma once

#include "model/codec/Codec.h"
#include "model/RecordListModel.h"
#include "store/SameValue.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>

#include <optional>
#include <type_traits>
#include <utility>

// Published state: a field that notifies its observers when it changes. C++ reads the typed value;
// QML reads a generic view made from the same description as the record's JSON form.
namespace brevaro {

template <class T>
QVariant publishedView(const T &value)
{
    if constexpr (boost::describe::has_describe_enumerators<T>::value)
        return QString::fromLatin1(boost::describe::enum_to_string(value, ""));
    else
        return json::toVariant(value);
}

template <class Element>
QVariant publishedView(const QSet<Element> &value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const auto &element : value) {
        if constexpr (std::is_same_v<Element, QUuid>)
            list.append(element.toString(QUuid::WithoutBraces));
        else
            list.append(QVariant::fromValue(element));
    }
    return list;
}

// Holds a value and its QML view, made on first read after each change: screens that never look
// at a long list do not pay for converting it.
template <class T>
class Published
{
public:
    const T &value() const { return m_value; }
    void set(T value)
    {
        m_value = std::move(value);
        m_view.reset();
    }
    QVariant view() const
    {
        if (!m_view)
            m_view = publishedView(m_value);
        return *m_view;
    }

private:
    T m_value{};
    mutable std::optional<QVariant> m_view;
};

} // namespace brevaro

// A published record, optional or map: typed getter and setter for C++, a QVariant property for QML.
// The signal fires only when the value changed. Types with commas need an alias first.
#define BREVARO_PUBLISHED(Type, name, setter)                                                                          \
    Q_PROPERTY(QVariant name READ name##View NOTIFY name##Changed)                                                     \
public:                                                                                                                \
    const Type &name() const { return m_##name.value(); }                                                              \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        if (::brevaro::sameValue(m_##name.value(), value))                                                             \
            return;                                                                                                    \
        m_##name.set(std::move(value));                                                                                \
        Q_EMIT name##Changed();                                                                                        \
    }                                                                                                                  \
    QVariant name##View() const { return m_##name.view(); }                                                            \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    ::brevaro::Published<Type> m_##name;

// A published plain value (bool, int, QString) that QML reads with its own type.
#define BREVARO_PUBLISHED_VALUE(Type, name, setter)                                                                    \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                                               \
public:                                                                                                                \
    Type name() const { return m_##name; }                                                                             \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        if (m_##name == value)                                                                                         \
            return;                                                                                                    \
        m_##name = std::move(value);                                                                                   \
        Q_EMIT name##Changed();                                                                                        \
    }                                                                                                                  \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name{};

// A published list of records: a typed vector for C++, a list model (roles = field names) for QML.
#define BREVARO_PUBLISHED_LIST(Element, name, setter)                                                                  \
    Q_PROPERTY(QAbstractListModel *name READ name##Model CONSTANT)                                                     \
public:                                                                                                                \
    const std::vector<Element> &name() const { return m_##name; }                                                      \
    void setter(std::vector<Element> value)                                                                            \
    {                                                                                                                  \
        if (::brevaro::sameValue(m_##name, value))                                                                     \
            return;                                                                                                    \
        m_##name##Model.replacing();                                                                                   \
        m_##name = std::move(value);                                                                                   \
        m_##name##Model.replaced();                                                                                    \
        Q_EMIT name##Changed();                                                                                        \
    }                                                                                                                  \
    ::brevaro::RecordListModel *name##Model() { return &m_##name##Model; }                                             \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    std::vector<Element> m_##name;                                                                                     \
    ::brevaro::RecordList<Element> m_##name##Model{m_##name};
