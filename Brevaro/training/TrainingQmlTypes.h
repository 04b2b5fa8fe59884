#pragma once

#include "platform/calendar/CalendarPermission.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The platform's calendar question as QML sees it (the prompt of the training module binds to it).
namespace brevaro {

struct CalendarAccessPromptForeign
{
    Q_GADGET
    QML_FOREIGN(brevaro::CalendarAccessPrompt)
    QML_NAMED_ELEMENT(CalendarAccessPrompt)
    QML_UNCREATABLE("the platform's calendar permission asks")
};

} // namespace brevaro
