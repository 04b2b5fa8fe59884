#pragma once

#include "api/KeychainStore.h"


namespace brevaro {

// The system keychain through QtKeychain (the Secret Service on Linux). The insecure fallback
// that would keep secrets in a clear-text file stays off. The Secret Service has no
// synchronizable items: a synchronizable item is kept under its own key, so the two twins of
// one account stay apart; the accessibility class has no counterpart and is not stored.
class SecretServiceKeychain final : public KeychainBackend
{
public:
    QCoro::Task<Reply> copyMatching(Address address) override;
    QCoro::Task<Reply> update(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> add(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> remove(Address address) override;
};

} // namespace brevaro
