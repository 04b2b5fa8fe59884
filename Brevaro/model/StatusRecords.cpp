/*
 * Builds the verdict menu for a sleep audio event from a fixed list of five verdicts.
 */
#include "model/StatusRecords.h"

namespace brevaro {

std::vector<QString> SleepAudioClassification::offeredFor(const SleepAudioEvent &event)
{
    std::vector<QString> offered{QStringLiteral("snoring"), QStringLiteral("cough"),
                                 QStringLiteral("speech"), QStringLiteral("breathing"),
                                 QStringLiteral("environment")};
    // A missing candidate or one of 9 seconds gets no pause entry; 10 seconds or more does.
    if (event.pauseCandidateSeconds && *event.pauseCandidateSeconds >= 10)
        offered.push_back(QStringLiteral("breathing_pause"));
    offered.push_back(QStringLiteral("ignore"));
    return offered;
}

} // namespace brevaro
