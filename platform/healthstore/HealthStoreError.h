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
    };

    HealthStoreError(int code, QString message);

    int code() const { return m_code; }
    QString errorDomain() const { return QString::fromLatin1(domain); }
    // German, for the user.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

    static HealthStoreError locked();
    static HealthStoreError notDetermined(const QString &type);
    static HealthStoreError denied(const QString &type);
    static HealthStoreError invalid(const QString &detail);
    static HealthStoreError unavailable(const QString &detail);

private:
    int m_code;
    QString m_message;
    std::string m_what;
};

} // namespace brevaro
