#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// The client's one error type. Its description is the German sentence the app shows; the server's
// own error body never reaches it.
class APIClientError : public std::exception
{
public:
    enum class Kind {
        server,
        decoding,
        invalidResponse,
        authenticationExpired,
        // A caller's id that cannot stand as one path segment; nothing was sent.
        invalidRequest,
        // An answer larger than its request family accepts; reading stopped at the limit.
        answerTooLarge,
    };

    static APIClientError server(int status, QString message);
    static APIClientError decoding(QString endpoint, QString detail);
    static APIClientError invalidResponse();
    static APIClientError authenticationExpired();
    static APIClientError invalidRequest(QString detail);
    static APIClientError answerTooLarge();

    Kind kind() const { return m_kind; }
    // The HTTP status of a server error, 0 otherwise.
    int status() const { return m_status; }
    // The label of the operation whose answer did not decode (decoding only).
    QString endpoint() const { return m_kind == Kind::decoding ? m_payload : QString(); }
    // What failed to decode (decoding) or which id was refused (invalidRequest); never shown.
    const QString &detail() const { return m_detail; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const APIClientError &a, const APIClientError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_payload == b.m_payload
               && a.m_detail == b.m_detail;
    }

private:
    APIClientError(Kind kind, int status, QString payload, QString detail);

    Kind m_kind;
    int m_status = 0;
    QString m_payload; // server: the message; decoding: the endpoint label
    QString m_detail;
    QByteArray m_what;
};

// Rethrows `error`; a server refusal with `status` is rethrown with `message` instead of the
// general text, for operations where that status has one meaning (a 401 of a sign-in is a wrong
// password, not an expired session). The status stays.
[[noreturn]] void rethrowForStatus(const std::exception_ptr &error, int status, const QString &message);

} // namespace brevaro
