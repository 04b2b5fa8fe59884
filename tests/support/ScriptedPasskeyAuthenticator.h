#pragma once

#include "platform/PasskeyAuthenticator.h"
#include "support/ScriptedAnswers.h"

#include <QList>

namespace brevaro {

// For tests: returns scripted passkey answers and errors and keeps every request.
class ScriptedPasskeyAuthenticator final : public PasskeyAuthenticator
{
public:
    ScriptedAnswers<PasskeyAssertion> assertions;
    ScriptedAnswers<PasskeyRegistration> registrations;
    QList<PasskeyAssertionRequest> assertionRequests;
    QList<PasskeyRegistrationRequest> registrationRequests;

    bool isAvailable() const override { return true; }
    QCoro::Task<PasskeyAssertion> requestAssertion(PasskeyAssertionRequest request) override
    {
        assertionRequests.append(request);
        co_return assertions.take();
    }
    QCoro::Task<PasskeyRegistration> requestRegistration(PasskeyRegistrationRequest request) override
    {
        registrationRequests.append(request);
        co_return registrations.take();
    }
};

} // namespace brevaro
