#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace brevaro {

// The second start's half of the deep-link entry: hands a link to the instance that already runs.
// Never throws, so a start-up can await it with QCoro::waitFor.
class LinkForwarder
{
public:
    enum class Outcome {
        delivered,
        // No instance listens under this name.
        noInstance,
        // The running instance refused the link, or the link is not well formed or too large.
        refused,
        // The instance did not answer in time or the connection broke.
        failed,
    };

    static QCoro::Task<Outcome> forward(QString serverName, QUrl link,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
};

} // namespace brevaro
