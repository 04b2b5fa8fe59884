#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

namespace brevaro {

// A request that failed below HTTP: no answer came back. Timeouts and cancellations have their
// own types (TimedOutError, CancelledError).
class NetworkError : public std::exception
{
public:
    // `duringAnswer`: the server's answer had begun (its status had arrived) when the connection broke.
    NetworkError(QNetworkReply::NetworkError code, QString detail, bool duringAnswer = false);

    QNetworkReply::NetworkError code() const { return m_code; }
    // Qt's own text, for logs; never shown.
    const QString &detail() const { return m_detail; }
    bool brokeOffDuringAnswer() const { return m_duringAnswer; }
    // The failures a read may be tried again after, and only these: timed out, host not found
    // (DNS included), connection refused, connection lost, and no network (Qt's two codes for a
    // network that went away). Qt's catch-all UnknownNetworkError is not among them.
    bool isTransient() const;

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_detail;
    bool m_duringAnswer = false;
    QByteArray m_what;
};

} // namespace brevaro

namespace brevaro {

// A downloaded file could not be written to the device's storage.
class DownloadStorageError : public std::exception
{
public:
    QString description() const;
    const char *what() const noexcept override;
};

} // namespace brevaro
