#pragma once

// moc (Qt 6.4) cannot parse <concepts>, which these pull in.
#ifndef Q_MOC_RUN
#include "async/OneShotEvent.h"

#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace brevaro {

// The calendar permission of this app, in the five states a phone's event store knows. Linux has
// no such permission: the app keeps the user's answer itself and asks on a prompt of its own.
enum class CalendarAuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

QString calendarAuthorizationText(CalendarAuthorizationStatus status);
std::optional<CalendarAuthorizationStatus> calendarAuthorizationFromText(const QString &text);

// The question to the user, answered on the app's own prompt (a QML dialog binds to it). One
// question at a time: asking while one is open waits for that same answer.
class CalendarAccessPrompt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    using QObject::QObject;
    ~CalendarAccessPrompt() override;

    bool pending() const { return m_pending; }
    QString title() const { return QStringLiteral("„Brevaro“ möchte auf deine Kalender zugreifen"); }
    QString message() const;

    // Shows the prompt and waits for the answer; throws CancelledError when the prompt goes away
    // unanswered.
    QCoro::Task<bool> ask();
    Q_INVOKABLE void answer(bool granted);

Q_SIGNALS:
    void pendingChanged();

private:
    // The open question: set when answered or withdrawn; copies of it outlive the prompt.
    struct Question
    {
        OneShotEvent done;
        std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    };
    bool m_pending = false;
    Question m_question;
};

// The stored permission and the request for it.
class CalendarPermission
{
public:
    static constexpr auto settingsKey = "brevaro.calendar-permission";

    CalendarPermission(QSettings &settings, CalendarAccessPrompt &prompt)
        : m_settings(settings)
        , m_prompt(prompt)
    {
    }

    // Unknown or missing stored values read as not determined.
    CalendarAuthorizationStatus status() const;
    void setStatus(CalendarAuthorizationStatus status);
    // Asks the user while nothing is determined; a decided state stays as it is unless `askAgain`:
    // this desktop has no system settings for the permission, so the app's prompt is where the user
    // changes the decision. A prompt that goes away unanswered changes nothing.
    QCoro::Task<void> requestFullAccess(bool askAgain = false);

    CalendarAccessPrompt &prompt() { return m_prompt; }

private:
    QSettings &m_settings;
    CalendarAccessPrompt &m_prompt;
};

} // namespace brevaro
