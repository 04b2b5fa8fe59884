/*
 * Maps calendar authorization states to and from stored text and runs the user prompt for calendar
 * access. CalendarAccessPrompt keeps one open Question whose event and shared answer slot each
 * ask() copies and awaits. answer() fills the slot and fires the event, while the destructor fires
 * it with the slot empty. CalendarPermission stores the outcome of requestFullAccess in QSettings
 * under settingsKey as the state's name.
 */
#include "platform/calendar/CalendarPermission.h"

#include "async/Errors.h"


#include <array>
#include <utility>

namespace brevaro {

namespace {

// One table serves both directions, so every name reads back as the state it was written from.
constexpr std::array<std::pair<CalendarAuthorizationStatus, const char *>, 5> names{{
    {CalendarAuthorizationStatus::notDetermined, "notDetermined"},
    {CalendarAuthorizationStatus::restricted, "restricted"},
    {CalendarAuthorizationStatus::denied, "denied"},
    {CalendarAuthorizationStatus::fullAccess, "fullAccess"},
    {CalendarAuthorizationStatus::writeOnly, "writeOnly"},
}};

} // namespace

QString calendarAuthorizationText(CalendarAuthorizationStatus status)
{
    for (const auto &[value, name] : names) {
        if (value == status)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<CalendarAuthorizationStatus> calendarAuthorizationFromText(const QString &text)
{
    for (const auto &[value, name] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

CalendarAccessPrompt::~CalendarAccessPrompt()
{
    // An unanswered question ends as a cancellation for whoever waits on it.
    m_question.done.set();
}

QString CalendarAccessPrompt::message() const
{
    return QStringLiteral("Brevaro liest nur Beginn und Ende deiner Termine der nächsten acht Wochen, damit der Coach "
                          "Trainings um belegte Zeiten herum plant. Titel, Orte, Teilnehmende und Notizen bleiben auf "
                          "diesem Gerät.");
}

QCoro::Task<bool> CalendarAccessPrompt::ask()
{
    if (!m_pending) {
        // A fresh Question is made only when none is open. A second ask() while pending awaits the
        // same event and answer, so both waiters wake together.
        m_question = Question{};
        m_pending = true;
        Q_EMIT pendingChanged();
    }
    // The local copy, not the member, is awaited, because the prompt may be gone or hold a new
    // question when the event fires.
    const Question question = m_question;
    co_await question.done;
    // An empty answer means the event was set by the destructor rather than by answer().
    if (!question.answer->has_value())
        throw CancelledError();
    co_return **question.answer;
}

void CalendarAccessPrompt::answer(bool granted)
{
    if (!m_pending)
        return;
    m_pending = false;
    *m_question.answer = granted;
    m_question.done.set();
    Q_EMIT pendingChanged();
}

CalendarAuthorizationStatus CalendarPermission::status() const
{
    const QString stored = m_settings.value(QLatin1String(settingsKey)).toString();
    return calendarAuthorizationFromText(stored).value_or(CalendarAuthorizationStatus::notDetermined);
}

void CalendarPermission::setStatus(CalendarAuthorizationStatus status)
{
    m_settings.setValue(QLatin1String(settingsKey), calendarAuthorizationText(status));
}

QCoro::Task<void> CalendarPermission::requestFullAccess(bool askAgain)
{
    // A stored name that does not parse reads as notDetermined, so it still leads to a question.
    if (!askAgain && status() != CalendarAuthorizationStatus::notDetermined)
        co_return;
    CalendarAccessPrompt &prompt = m_prompt;
    // A CancelledError from ask() leaves this coroutine before setStatus, so the stored state
    // stays unchanged.
    const bool granted = co_await prompt.ask();
    setStatus(granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
}

} // namespace brevaro
