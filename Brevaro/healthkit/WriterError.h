/*
 * Declares the exception the bridge throws for its own failures: a Kind to branch on and a German
 * message. Instances are created only through the static factories, because the constructor is
 * private.
 */
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace brevaro {

// The bridge's own failures, each with the German text the user (and the server's
// acknowledgement) sees.
class WriterError : public std::exception
{
public:
    enum class Kind { unsupported, authorizationFailed, unavailable, notAuthorized, denied, incompleteBloodPressure,
                      workoutNotSaved };

    static WriterError unsupported(const QString &metric);
    static WriterError authorizationFailed(const QString &domain, int code, const QString &detail);
    static WriterError unavailable();
    static WriterError notAuthorized();
    static WriterError denied();
    static WriterError incompleteBloodPressure();
    static WriterError workoutNotSaved();

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    WriterError(Kind kind, QString message);
    Kind m_kind;
    QString m_message;
    // The message as UTF-8, kept so the pointer what() returns stays valid.
    std::string m_what;
};

} // namespace brevaro
