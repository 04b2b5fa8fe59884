#pragma once

#include "api/KeychainStore.h"

#include <functional>
#include <memory>

namespace brevaro {

// The keychain on this desktop: the Secret Service where one answers on the session bus, else
// items in memory for as long as the app runs. Chosen on the first call rather than at start, since
// asking the bus takes blocking round trips that would hold up the window's first frame.
class DesktopKeychain final : public KeychainBackend
{
public:
    // `reachable` asks whether a Secret Service answers; `unreachable` is told once when the
    // in-memory fallback is chosen.
    explicit DesktopKeychain(std::function<void()> unreachable,
                             std::function<bool()> reachable = secretServiceReachable);

    // Whether a Secret Service answers (or can be started) on the session bus.
    static bool secretServiceReachable();

    QCoro::Task<Reply> copyMatching(Address address) override;
    QCoro::Task<Reply> update(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> add(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> remove(Address address) override;

private:
    KeychainBackend &backend();

    std::function<void()> m_unreachable;
    std::function<bool()> m_reachable;
    std::unique_ptr<KeychainBackend> m_backend;
};

} // namespace brevaro
