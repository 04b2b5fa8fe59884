#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>

// The server address rules: every client talks to the one built-in server.
namespace brevaro {

// A server address that is not the built-in server's. what() is the German message.
class InvalidServerURLError : public std::exception
{
public:
    InvalidServerURLError();
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The configured built-in address as a normalized origin. The environment variable
// BREVARO_SERVER_URL replaces the address fixed at configure time (local demo server, tests).
// An address that would carry secrets in clear text (plain http to another machine) yields the
// empty text: every server address is then refused as invalid, and nothing is sent anywhere.
QString configuredServerAddress();

// Whether requests to this scheme and host keep tokens and passwords off the network in clear:
// https, or plain http to this machine only (127.0.0.0/8, ::1, "localhost").
bool carriesSecretsSafely(const QString &scheme, const QString &host);

// Accepts only addresses whose origin is `builtInAddress` and that carry secrets safely: no user,
// query or fragment, no path but "/". Returns scheme, host and the port as given. Throws
// InvalidServerURLError.
QUrl validateServerURL(const QString &text, const QString &builtInAddress);

} // namespace brevaro
