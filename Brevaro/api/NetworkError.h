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
    NetworkError(QNetworkReply::NetworkError code, QString detail);

    QNetworkReply::NetworkError code() const { return m_code; }
    // Qt's own text, for logs; never shown.
    const QString &detail() const { return m_detail; }
    // The failures a read may be tried again after: host not found, refused, connection lost,
    // unreachable, offline.
    bool isTransient() const;

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_detail;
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
