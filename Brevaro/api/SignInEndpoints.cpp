#include "api/APIClientRun.h"
#include "api/RequestBodies.h"

#include "model/AccountRecords.h"
#include "model/MobileLoginTransaction.h"
#include "model/PasskeyRecords.h"

// Opening a session: demo, Apple, password, magic link, passkeys; and who is signed in.
namespace brevaro {

using json::EmptyBody;

QCoro::Task<AuthMeResponse> APIClient::fetchMe() const
{
    return fetchMeOn(*this);
}

QCoro::Task<AuthMeResponse> APIClient::fetchMeOn(APIClient self)
{
    const Endpoint endpoint = Endpoint::longRead(QStringLiteral("auth/me"), AnswerFamily::account);
    APIRequest request = self.makeRequest(endpoint.path.text);
    request.timeout = endpoint.timeout;
    request.maxAnswerBytes = self.answerLimits.of(endpoint.answers);
    const APIResponse response = co_await self.send(std::move(request), endpoint.attempts);
    // A 401 is an answer here: it tells that nobody is signed in.
    if (response.status == 200 || response.status == 401)
        co_return decode<AuthMeResponse>(response.body, endpoint.path.text);
    validate(response);
    throw APIClientError::invalidResponse();
}

QCoro::Task<MobileExchangeResponse> APIClient::startDemoSession() const
{
    return run<MobileExchangeResponse>(Endpoint::write("POST", u"auth/demo"), EmptyBody{});
}

QCoro::Task<MobileExchangeResponse> APIClient::loginWithApple(const AppleNativeLogin &login) const
{
    return run<MobileExchangeResponse>(Endpoint::write("POST", u"auth/apple/native"), login);
}

QCoro::Task<MobileExchangeResponse> APIClient::refreshAppleSession() const
{
    return run<MobileExchangeResponse>(Endpoint::write("POST", u"auth/apple/refresh"), EmptyBody{});
}

QCoro::Task<MobileExchangeResponse> APIClient::loginWithPassword(const QString &email, const QString &password) const
{
    return run<MobileExchangeResponse>(Endpoint::write("POST", u"auth/password/login"),
                                       PasswordLogin{email, password, QStringLiteral("ios")});
}

QCoro::Task<MagicLinkResponse> APIClient::requestMagicLink(const QString &email,
                                                           const MobileLoginTransaction &transaction) const
{
    const MagicLinkRequest body{email,
                                QStringLiteral("ios"),
                                transaction.state,
                                transaction.codeChallenge(),
                                QStringLiteral("S256"),
                                transaction.callbackMode};
    return run<MagicLinkResponse>(Endpoint::write("POST", u"auth/magic-link/request"), body);
}

QCoro::Task<PasskeyBeginEnvelope> APIClient::beginPasskeyLogin() const
{
    return run<PasskeyBeginEnvelope>(Endpoint::write("POST", u"auth/passkey/login/begin"), EmptyBody{});
}

QCoro::Task<MobileExchangeResponse> APIClient::finishPasskeyLogin(const QString &transactionID,
                                                                  const PasskeyCredentialPayload &credential) const
{
    return run<MobileExchangeResponse>(
        Endpoint::write("POST", u"auth/passkey/login/finish",
                        {{QStringLiteral("transaction_id"), transactionID}, {QStringLiteral("client"), QStringLiteral("ios")}},
                        json::KeyStyle::asDeclared),
        credential);
}

QCoro::Task<PasskeyBeginEnvelope> APIClient::beginPasskeyRegistration(const QString &label) const
{
    return run<PasskeyBeginEnvelope>(Endpoint::write("POST", u"api/v1/passkeys/register/begin"), PasskeyLabel{label});
}

} // namespace brevaro
