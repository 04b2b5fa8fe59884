#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QLocalSocket;

namespace brevaro {

// The app's entry for deep links on the desktop. The running instance listens on a local socket
// that only this user can reach and emits every link that a later start forwards to it
// (see LinkForwarder), as well as the links it was itself started with.
//
// At start: listen(); when that fails, forward the command line's links with LinkForwarder and
// exit if they were delivered (noInstance means the socket could not be made: run without it).
// Otherwise connect linkReceived to the app's link handling, then receiveArguments().
//
// Qt's local server closes itself for good when accepting fails (no descriptor left); the receiver
// notices and listens again after a short delay, for as long as no other instance took over.
class LinkReceiver : public QObject
{
    Q_OBJECT

public:
    // The socket in this user's runtime folder.
    static QString defaultServerName();

    explicit LinkReceiver(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~LinkReceiver() override;

    // Starts listening. False when another running instance already listens under this name
    // (forward the links to it instead) or the socket cannot be made. A socket file that a
    // crashed instance left behind is replaced.
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // Emits linkReceived, from the event loop, for every well-formed link among the program
    // arguments (the first argument is the program).
    void receiveArguments(const QStringList &arguments);

    // How long a connection may take to deliver its link before it is dropped.
    void setDeliveryTimeout(std::chrono::milliseconds timeout) { m_deliveryTimeout = timeout; }
    // How long to wait before listening again after the server stopped accepting.
    void setRelistenDelay(std::chrono::milliseconds delay) { m_relistenTimer.setInterval(delay); }
    // How many connections may be open at once; further ones are closed at once, unread.
    void setMaxOpenConnections(int count) { m_maxOpenConnections = count; }
    int openConnectionCount() const { return m_openConnections; }

Q_SIGNALS:
    void linkReceived(const QUrl &link);
    // A connection that sent something other than one well-formed link of acceptable size.
    void linkRejected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listenAgain();
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void answer(QLocalSocket *socket, char verdict);

    QString m_serverName;
    QLocalServer m_server;
    std::chrono::milliseconds m_deliveryTimeout{5000};
    // Set while this instance means to listen: a server that closed itself is opened again.
    bool m_meantToListen = false;
    QTimer m_relistenTimer;
    int m_openConnections = 0;
    int m_maxOpenConnections = 16;
};

} // namespace brevaro
