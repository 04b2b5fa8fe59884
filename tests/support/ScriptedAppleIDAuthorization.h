#pragma once

#include "platform/AppleIDAuthorization.h"
#include "support/ScriptedAnswers.h"

#include <QList>

namespace brevaro {

// For tests: returns scripted credentials and errors and keeps every request.
class ScriptedAppleIDAuthorization final : public AppleIDAuthorization
{
public:
    ScriptedAnswers<AppleIDCredential> answers;
    QList<AppleIDRequest> requests;

    bool isAvailable() const override { return true; }
    QCoro::Task<AppleIDCredential> authorize(AppleIDRequest request) override
    {
        requests.append(request);
        co_return answers.take();
    }
};

} // namespace brevaro
