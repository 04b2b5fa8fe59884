#include "store/ActionNote.h"

#include "store/TorvaneStore.h"

#include <utility>

namespace brevaro {

ActionNote::ActionNote(TorvaneStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // Connected once, here: the note sees a write before whoever connected later reacts to it (a
    // screen that ends the note on that very write).
    connect(&m_store, &TorvaneStore::statusWritten, this, [this] {
        if (!m_following)
            return;
        m_written = true;
        take(m_store.status());
    });
}

void ActionNote::begin()
{
    if (m_store.isBusy())
        return;
    m_following = true;
    m_written = false;
    take(QString());
}

void ActionNote::end()
{
    if (!std::exchange(m_following, false))
        return;
    if (m_written)
        take(m_store.status());
}

void ActionNote::take(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

} // namespace brevaro
