#include "api/InMemoryKeychain.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <utility>

namespace brevaro {

QString InMemoryKeychain::keyOf(const Address &address)
{
    return address.service + u'\n' + address.account + (address.synchronizable ? QStringLiteral("\n1") : QStringLiteral("\n0"));
}

std::optional<KeychainBackend::Reply> InMemoryKeychain::takeFailure()
{
    if (!m_failure)
        return std::nullopt;
    if (m_skip > 0) {
        --m_skip;
        return std::nullopt;
    }
    const std::int32_t status = *std::exchange(m_failure, std::nullopt);
    return Reply{status, {}, {}};
}

namespace {

// Like the system's keychain, every answer comes on a later turn of the event loop, so callers
// always suspend at a keychain call.
QCoro::Task<void> nextTurn()
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

} // namespace

QCoro::Task<KeychainBackend::Reply> InMemoryKeychain::copyMatching(Address address)
{
    co_await nextTurn();
    if (auto failure = takeFailure())
        co_return *failure;
    const auto found = m_items.find(keyOf(address));
    if (found == m_items.end())
        co_return Reply{itemNotFound, {}, {}};
    co_return Reply{success, {}, found->second.data};
}

QCoro::Task<KeychainBackend::Reply> InMemoryKeychain::update(Address address, QByteArray data,
                                                             KeychainAccessibility accessibility)
{
    co_await nextTurn();
    if (auto failure = takeFailure())
        co_return *failure;
    const auto found = m_items.find(keyOf(address));
    if (found == m_items.end())
        co_return Reply{itemNotFound, {}, {}};
    found->second = {std::move(data), accessibility};
    co_return Reply{};
}

QCoro::Task<KeychainBackend::Reply> InMemoryKeychain::add(Address address, QByteArray data,
                                                          KeychainAccessibility accessibility)
{
    co_await nextTurn();
    if (auto failure = takeFailure())
        co_return *failure;
    const auto [at, inserted] = m_items.try_emplace(keyOf(address), Item{std::move(data), accessibility});
    Q_UNUSED(at);
    // The same code the system keychain gives for a duplicate item.
    co_return inserted ? Reply{} : Reply{-25299, {}, {}};
}

QCoro::Task<KeychainBackend::Reply> InMemoryKeychain::remove(Address address)
{
    co_await nextTurn();
    if (auto failure = takeFailure())
        co_return *failure;
    co_return m_items.erase(keyOf(address)) > 0 ? Reply{} : Reply{itemNotFound, {}, {}};
}

std::optional<InMemoryKeychain::Item> InMemoryKeychain::item(const QString &account, bool synchronizable) const
{
    const auto found = m_items.find(keyOf({QString::fromUtf16(KeychainStore::service), account, synchronizable}));
    if (found == m_items.end())
        return std::nullopt;
    return found->second;
}

void InMemoryKeychain::plant(const QString &account, bool synchronizable, QByteArray data)
{
    m_items[keyOf({QString::fromUtf16(KeychainStore::service), account, synchronizable})] = {std::move(data), {}};
}

} // namespace brevaro
