#pragma once

#include "store/SameValue.h"

#include <utility>
#include <vector>

// Published state: a typed field that notifies its observers when it changes. The view-models read
// it; QML never does (it binds to the view-models).
//
// A published value, record, optional, map or list: typed getter and setter, and a change signal
// that fires only when the value changed. Types with commas need an alias first.
#define BREVARO_PUBLISHED(Type, name, setter)                                                                          \
public:                                                                                                                \
    const Type &name() const { return m_##name; }                                                                      \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        if (::brevaro::sameValue(m_##name, value))                                                                     \
            return;                                                                                                    \
        m_##name = std::move(value);                                                                                   \
        Q_EMIT name##Changed();                                                                                        \
    }                                                                                                                  \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name{};

// A published plain value (bool, int, QString), read by value.
#define BREVARO_PUBLISHED_VALUE(Type, name, setter)                                                                    \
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

// A published list of records.
#define BREVARO_PUBLISHED_LIST(Element, name, setter) BREVARO_PUBLISHED(std::vector<Element>, name, setter)
