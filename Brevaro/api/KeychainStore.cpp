#include "api/KeychainStore.h"
#include "api/SecretServiceKeychain.h"

#include <QStringDecoder>

namespace brevaro {

KeychainStoreError::KeychainStoreError(Kind kind, QString operation, std::int32_t status, QString message)
    : m_kind(kind), m_operation(std::move(operation)), m_status(status), m_message(std::move(message))
{
    m_what = description().toUtf8();
}

KeychainStoreError KeychainStoreError::operationFailed(QString operation, std::int32_t status, QString message)
{
    return {Kind::operationFailed, std::move(operation), status, std::move(message)};
}

KeychainStoreError KeychainStoreError::invalidStoredValue()
{
    return {Kind::invalidStoredValue, {}, 0, {}};
}

QString KeychainStoreError::description() const
{
    if (m_kind == Kind::invalidStoredValue)
        return QStringLiteral("Der sichere Schlüsselspeicher enthält einen ungültigen Wert.");
    const QString message = m_message.isEmpty() ? QStringLiteral("OSStatus %1").arg(m_status) : m_message;
    return QStringLiteral("Der sichere Schlüsselspeicher konnte den Vorgang %1 nicht ausführen: %2")
        .arg(m_operation, message);
}

namespace {

KeychainBackend::Address addressOf(const QString &key, bool synchronizable)
{
    return {QString::fromUtf16(KeychainStore::service), key, synchronizable};
}

KeychainAccessibility accessibilityFor(bool synchronizable, bool availableAfterFirstUnlock)
{
    if (synchronizable)
        return KeychainAccessibility::afterFirstUnlock;
    return availableAfterFirstUnlock ? KeychainAccessibility::afterFirstUnlockThisDeviceOnly
                                     : KeychainAccessibility::whenUnlockedThisDeviceOnly;
}

bool isSuccessOrMissing(std::int32_t status)
{
    return status == KeychainBackend::success || status == KeychainBackend::itemNotFound;
}

} // namespace

KeychainStore::KeychainStore() : m_backend(std::make_shared<SecretServiceKeychain>()) {}

KeychainStore::KeychainStore(std::shared_ptr<KeychainBackend> backend) : m_backend(std::move(backend)) {}

QCoro::Task<void> KeychainStore::save(QString value, QString key, bool synchronizable, bool availableAfterFirstUnlock) const
{
    return saveWith(m_backend, std::move(value), std::move(key), synchronizable, availableAfterFirstUnlock);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key, bool synchronizable) const
{
    return readWith(m_backend, std::move(key), synchronizable);
}

QCoro::Task<void> KeychainStore::deleteItem(QString key, bool synchronizable) const
{
    return deleteWith(m_backend, std::move(key), synchronizable);
}

QCoro::Task<std::optional<QString>> KeychainStore::readWith(std::shared_ptr<KeychainBackend> backend, QString key,
                                                            bool synchronizable)
{
    const KeychainBackend::Reply reply = co_await backend->copyMatching(addressOf(key, synchronizable));
    if (reply.status == KeychainBackend::itemNotFound)
        co_return std::nullopt;
    if (reply.status != KeychainBackend::success)
        throw KeychainStoreError::operationFailed(QStringLiteral("load"), reply.status, reply.message);
    if (!reply.data)
        throw KeychainStoreError::invalidStoredValue();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*reply.data);
    if (decoder.hasError())
        throw KeychainStoreError::invalidStoredValue();
    co_return text;
}

QCoro::Task<void> KeychainStore::deleteWith(std::shared_ptr<KeychainBackend> backend, QString key, bool synchronizable)
{
    const KeychainBackend::Reply reply = co_await backend->remove(addressOf(key, synchronizable));
    if (!isSuccessOrMissing(reply.status))
        throw KeychainStoreError::operationFailed(QStringLiteral("delete"), reply.status, reply.message);
}

QCoro::Task<void> KeychainStore::saveWith(std::shared_ptr<KeychainBackend> backend, QString value, QString key,
                                          bool synchronizable, bool availableAfterFirstUnlock)
{
    if (value.isEmpty()) {
        co_await deleteWith(backend, key, synchronizable);
        if (synchronizable)
            co_await deleteWith(backend, key, false);
        co_return;
    }

    const KeychainBackend::Address address = addressOf(key, synchronizable);
    const QByteArray data = value.toUtf8();
    const KeychainAccessibility accessibility = accessibilityFor(synchronizable, availableAfterFirstUnlock);

    const KeychainBackend::Reply updated = co_await backend->update(address, data, accessibility);
    if (updated.status == KeychainBackend::success)
        co_return;
    if (updated.status != KeychainBackend::itemNotFound)
        throw KeychainStoreError::operationFailed(QStringLiteral("update"), updated.status, updated.message);

    if (synchronizable) {
        const KeychainBackend::Reply legacy = co_await backend->remove(addressOf(key, false));
        if (!isSuccessOrMissing(legacy.status))
            throw KeychainStoreError::operationFailed(QStringLiteral("delete legacy"), legacy.status, legacy.message);
    }
    const KeychainBackend::Reply added = co_await backend->add(address, data, accessibility);
    if (added.status != KeychainBackend::success)
        throw KeychainStoreError::operationFailed(QStringLiteral("save"), added.status, added.message);
}

} // namespace brevaro
