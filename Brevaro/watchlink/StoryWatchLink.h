#pragma once

#include "watchlink/StoryWatchExchange.h"

#include <QObject>

namespace brevaro {

class StoryClientStore;

// The story client store as the watch exchange sees it, and the exchange itself: the envelope goes
// out whenever the store says it is due, and the watch's story actions reach the store.
class StoryWatchLink final : public QObject, private StoryWatchSource
{
    Q_OBJECT

public:
    StoryWatchLink(StoryClientStore &stories, PhoneWatchSync &link, QObject *parent = nullptr);

    StoryWatchExchange &exchange() { return m_exchange; }

private:
    QString watchAccountID() const override;
    std::optional<APIClient> watchClient() const override;
    QUuid watchGeneration() const override;
    std::vector<StoryJourney> watchJourneys() const override;
    Geometry watchGeometry(const StoryJourney &journey) const override;
    QCoro::Task<void> refreshForWatch() override;
    QCoro::Task<void> journeysForWatch() override;
    // Returns when no story refresh runs (at once when none does).
    QCoro::Task<void> runningRefreshEnded();
    QCoro::Task<QString> watchMediaFile(QString mediaID) override;

    StoryClientStore &m_stories;
    StoryWatchExchange m_exchange;
};

} // namespace brevaro
