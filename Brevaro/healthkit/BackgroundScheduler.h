#pragma once

#include "model/Timestamp.h"

#include <QString>

namespace brevaro {

// The system's scheduler of background processing tasks: runs the task with this identifier at
// the earliest at the given time (a later submit replaces an earlier one). The app shell owns it.
class BackgroundScheduler
{
public:
    virtual ~BackgroundScheduler() = default;
    virtual void submit(const QString &identifier, Timestamp earliestStart) = 0;
};

} // namespace brevaro
