#pragma once

#include "api/KeychainStore.h"

#include <map>

namespace brevaro {

// Items in memory, for tests of everything that keeps secrets. Answers on a later event-loop turn.
class InMemoryKeychain final : public KeychainBackend
{
public:
    struct Item
    {
        QByteArray data;
        KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    };

    QCoro::Task<Reply> copyMatching(Address address) override;
    QCoro::Task<Reply> update(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> add(Address address, QByteArray data, KeychainAccessibility accessibility) override;
    QCoro::Task<Reply> remove(Address address) override;

    // For tests: the stored item, and a way to plant bytes or make the next calls fail.
    std::optional<Item> item(const QString &account, bool synchronizable) const;
    void plant(const QString &account, bool synchronizable, QByteArray data);
    // The call after `skip` further calls fails with `status`.
    void failNext(std::int32_t status, int skip = 0)
    {
        m_failure = status;
        m_skip = skip;
    }
    int itemCount() const { return int(m_items.size()); }

private:
    static QString keyOf(const Address &address);
    std::optional<Reply> takeFailure();

    std::map<QString, Item> m_items;
    std::optional<std::int32_t> m_failure;
    int m_skip = 0;
};

} // namespace brevaro
