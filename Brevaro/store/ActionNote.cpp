#include "store/ActionNote.h"

#include "store/TorvaneStore.h"

namespace brevaro {

ActionNote::ActionNote(TorvaneStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void ActionNote::begin()
{
    if (m_store.isBusy())
        return;
    disconnect(m_following);
    m_written = false;
    take(QString());
    m_following = connect(&m_store, &TorvaneStore::statusChanged, this, [this] {
        m_written = true;
        take(m_store.status());
    });
}

void ActionNote::end()
{
    if (!m_following)
        return;
    disconnect(m_following);
    m_following = {};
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
