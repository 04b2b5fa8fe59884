#pragma once

#include <QObject>
#include <QString>

namespace brevaro {

class TorvaneStore;

// What a screen shows beside the button whose action it ran: the store's status while that action
// runs, then how it ended ("… abgeschlossen" or the error), kept until the screen runs its next
// action there. Status texts that other work writes afterwards do not reach it, so the note stays
// about the button the user pressed; an action that writes no status of its own leaves it empty,
// not showing what other work wrote before, and one that writes the text already standing keeps it.
class ActionNote : public QObject
{
    Q_OBJECT

public:
    explicit ActionNote(TorvaneStore &store, QObject *parent = nullptr);

    QString text() const { return m_text; }

    // Call right before handing the action to the store's runner. A runner that is busy refuses
    // the action: the note then keeps what it showed.
    void begin();
    // Call when the runner returned: the note keeps the status the action ended with, or nothing
    // when no status was written while it ran.
    void end();

Q_SIGNALS:
    void changed();

private:
    void take(const QString &text);

    TorvaneStore &m_store;
    QString m_text;
    bool m_following = false;
    bool m_written = false;
};

} // namespace brevaro
