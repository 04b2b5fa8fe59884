#pragma once

#include "model/Iso8601.h"
#include "platform/calendar/CalendarEvents.h"
#include "platform/calendar/CalendarPermission.h"
#include "platform/calendar/SchemeHandlers.h"
#include "support/AwaitTask.h"
#include "support/StoreFixture.h"
#include "training/TrainingFeature.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

namespace brevaro::test {

// The desktop's URL handler, scripted: records what it was asked to open.
class ScriptedOpener final : public UrlOpener
{
public:
    bool opens = true;
    QList<QUrl> asked;
    QCoro::Task<bool> open(QUrl url) override
    {
        asked << url;
        co_return opens;
    }
};

// A signed-in store on the fake server with the training feature attached, over a calendar of
// fixed events (or any other source) and a fixed "now" (5 March 2026, 10:15 in Berlin).
class TrainingFixture : public StoreFixture
{
public:
    explicit TrainingFixture(std::shared_ptr<const CalendarEventSource> source = std::make_shared<InMemoryCalendar>())
        : calendar(std::move(source))
        , permission(*settings, prompt)
        , feature(std::make_unique<TrainingFeature>(*store, TrainingFeature::Platform{permission, calendar, opener},
                                                    WallClock::fixed(fromQDateTime(now()), now().timeZone())))
    {
        signIn();
    }

    static QDateTime now() { return QDateTime(QDate(2026, 3, 5), QTime(10, 15), QTimeZone("Europe/Berlin")); }

    // Runs `operation` through the action runner as the screens do; true when it succeeded.
    bool run(const QString &label, TorvaneStore::Operation operation)
    {
        return awaitTask(store->runAction(label, true, std::move(operation)));
    }

    std::shared_ptr<const CalendarEventSource> calendar;
    CalendarAccessPrompt prompt;
    CalendarPermission permission;
    ScriptedOpener opener;
    std::unique_ptr<TrainingFeature> feature;
};

} // namespace brevaro::test
