#pragma once

#include <QString>

#include <exception>
#include <string>

namespace brevaro {

// An error of the health store, in the original platform's error domain and codes, so that the
// layer above can tell a locked device (6) and an undecided access (5) from everything else.
class HealthStoreError : public std::exception
{
public:
    static constexpr auto domain = "com.apple.healthkit";

    enum Code {
        noData = 11,
        healthDataUnavailable = 1,
        healthDataRestricted = 2,
        invalidArgument = 3,
        authorizationDenied = 4,
        authorizationNotDetermined = 5,
        databaseInaccessible = 6,
        userCanceled = 7,
        // Ours: the database refused an operation for another reason than being closed.
        databaseError = 100,
        // Ours: another process held the write lock past the busy timeout; a later attempt succeeds.
        databaseBusy = 101,
    };

    HealthStoreError(int code, QString message);

    int code() const { return m_code; }
    QString errorDomain() const { return QString::fromLatin1(domain); }
    // German, for the user.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    // A failure that goes away by itself: the operation is to be tried again later, not reported
    // as failed for good.
    bool isTransient() const { return m_code == databaseBusy; }

    static HealthStoreError locked();
    static HealthStoreError notDetermined(const QString &type);
    static HealthStoreError denied(const QString &type);
    static HealthStoreError invalid(const QString &detail);
    static HealthStoreError unavailable(const QString &detail);
    // A failed SQLite call by its result code and the database's message.
    static HealthStoreError fromSqlite(int code, const QString &detail);

private:
    int m_code;
    QString m_message;
    std::string m_what;
};

// True when `error` is a health-store failure that goes away by itself (HealthStoreError::isTransient).
bool isTransientHealthStoreFailure(const std::exception_ptr &error);

} // namespace brevaro
