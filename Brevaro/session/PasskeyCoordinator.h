#pragma once

#include "model/PasskeyRecords.h"
#include "platform/PasskeyAuthenticator.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace brevaro {

// Runs one passkey ceremony at a time on the system's authenticator and turns its bytes into the
// WebAuthn credential the server expects. Main thread only.
class PasskeyCoordinator
{
public:
    // `authenticator` null means the system keeps no passkeys (every request fails as unavailable).
    explicit PasskeyCoordinator(std::unique_ptr<PasskeyAuthenticator> authenticator = nullptr);

    // Throw PasskeyError::busy while another request runs; the running one is left alone.
    QCoro::Task<PasskeyCredentialPayload> assertion(QString relyingParty, QByteArray challenge);
    QCoro::Task<PasskeyCredentialPayload> registration(QString relyingParty, QByteArray challenge, QString userName,
                                                       QByteArray userID);

    bool isBusy() const { return m_busy; }

private:
    std::unique_ptr<PasskeyAuthenticator> m_authenticator;
    bool m_busy = false;
};

} // namespace brevaro
