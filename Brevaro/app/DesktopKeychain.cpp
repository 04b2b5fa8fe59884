#include "app/DesktopKeychain.h"

#include "api/InMemoryKeychain.h"
#include "api/SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <utility>

namespace brevaro {

DesktopKeychain::DesktopKeychain(std::function<void()> unreachable, std::function<bool()> reachable)
    : m_unreachable(std::move(unreachable))
    , m_reachable(std::move(reachable))
{
}

bool DesktopKeychain::secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    return bus.interface()->isServiceRegistered(name).value()
        || bus.interface()->activatableServiceNames().value().contains(name);
}

KeychainBackend &DesktopKeychain::backend()
{
    if (!m_backend) {
        if (m_reachable()) {
            m_backend = std::make_unique<SecretServiceKeychain>();
        } else {
            m_backend = std::make_unique<InMemoryKeychain>();
            if (m_unreachable)
                m_unreachable();
        }
    }
    return *m_backend;
}

// Each call hands on the chosen keychain's own task.
QCoro::Task<KeychainBackend::Reply> DesktopKeychain::copyMatching(Address address)
{
    return backend().copyMatching(std::move(address));
}

QCoro::Task<KeychainBackend::Reply> DesktopKeychain::update(Address address, QByteArray data,
                                                            KeychainAccessibility accessibility)
{
    return backend().update(std::move(address), std::move(data), accessibility);
}

QCoro::Task<KeychainBackend::Reply> DesktopKeychain::add(Address address, QByteArray data,
                                                         KeychainAccessibility accessibility)
{
    return backend().add(std::move(address), std::move(data), accessibility);
}

QCoro::Task<KeychainBackend::Reply> DesktopKeychain::remove(Address address)
{
    return backend().remove(std::move(address));
}

} // namespace brevaro
