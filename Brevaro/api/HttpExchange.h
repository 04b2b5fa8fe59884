#pragma once

#include "api/HttpAnswerReader.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QAbstractSocket;

// One HTTP/1.1 request and its answer on a connection of our own. The body is written from the
// caller's thread straight into the socket: Qt's network manager moves an upload to its own thread
// in 16 KB pieces, a copy and two thread wake-ups each, which cost a third of a large sync.
namespace brevaro {

class HttpExchange : public QObject
{
    Q_OBJECT

public:
    using Sink = HttpAnswerReader::Sink;

    // `head`: the request line and headers, blank line included. The socket stays the caller's; it
    // must not be written to or read from by anyone else until the exchange has finished.
    // `bodyLimit`: the most body bytes taken; `discardBodyOf`: answers whose body is not wanted
    // (redirects that will be followed): it is read off the connection but not handed on.
    HttpExchange(QAbstractSocket &socket, QByteArray head, QByteArray body, bool answerHasNoBody, qint64 bodyLimit,
                 Sink sink, std::function<bool(const HttpAnswer &)> discardBodyOf = {});
    ~HttpExchange() override;

    void start();
    // Ends the exchange now; the connection is closed.
    void abort();

    bool isFinished() const { return m_finished; }
    const HttpAnswer &answer() const { return m_reader.answer(); }
    // Finished with the whole answer read and the whole request written, and nothing tells the
    // connection to close: it may carry the next request.
    bool connectionReusable() const { return m_reusable; }
    // Nothing of an answer arrived before the connection failed.
    bool nothingReceived() const { return !m_anyByte; }

Q_SIGNALS:
    // Bytes moved in either direction.
    void progressed();
    void finished();

private:
    void readAvailable();
    void socketFailed();
    void settle(HttpAnswerReader::State state);
    void closeConnection();
    void releaseDescriptorCopy();
    void finish();

    QAbstractSocket &m_socket;
    QByteArray m_head;
    QByteArray m_body;
    HttpAnswerReader m_reader;
    qint64 m_toWrite = 0;
    // Of the connection's socket, to tell a reset from an orderly close after Qt closed its own.
    int m_descriptorCopy = -1;
    bool m_anyByte = false;
    bool m_finished = false;
    bool m_reusable = false;
};

} // namespace brevaro
