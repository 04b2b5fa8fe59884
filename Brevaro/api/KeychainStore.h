#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace brevaro {

class KeychainStoreError : public std::exception
{
public:
    enum class Kind { operationFailed, invalidStoredValue };

    // `message` is the keychain's own text for the status; empty when it has none.
    static KeychainStoreError operationFailed(QString operation, std::int32_t status, QString message = {});
    static KeychainStoreError invalidStoredValue();

    Kind kind() const { return m_kind; }
    const QString &operation() const { return m_operation; }
    std::int32_t status() const { return m_status; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    KeychainStoreError(Kind kind, QString operation, std::int32_t status, QString message);

    Kind m_kind;
    QString m_operation;
    std::int32_t m_status = 0;
    QString m_message;
    QByteArray m_what;
};

// When an item may be read. Every item stays on this device; the class travels with the item.
enum class KeychainAccessibility { afterFirstUnlock, afterFirstUnlockThisDeviceOnly, whenUnlockedThisDeviceOnly };

// The keychain's item primitives, addressed by service, account and synchronizable flag, reporting
// a status: 0 success, itemNotFound, anything else a failure with a message of its own.
class KeychainBackend
{
public:
    static constexpr std::int32_t success = 0;
    static constexpr std::int32_t itemNotFound = -25300;

    struct Address
    {
        QString service;
        QString account;
        bool synchronizable = false;
    };

    struct Reply
    {
        std::int32_t status = success;
        QString message;                // the keychain's text for a failure; may be empty
        std::optional<QByteArray> data; // for a successful read
    };

    virtual ~KeychainBackend() = default;

    virtual QCoro::Task<Reply> copyMatching(Address address) = 0;
    // Changes an existing item only; itemNotFound when there is none.
    virtual QCoro::Task<Reply> update(Address address, QByteArray data, KeychainAccessibility accessibility) = 0;
    virtual QCoro::Task<Reply> add(Address address, QByteArray data, KeychainAccessibility accessibility) = 0;
    virtual QCoro::Task<Reply> remove(Address address) = 0;
};

// The app's small secrets as text items of the service "net.quellmark.torvane". Awaitable: the
// platform keychain answers asynchronously, and no nested event loop is ever run. Main thread.
class KeychainStore
{
public:
    static constexpr const char16_t *service = u"net.quellmark.torvane";

    // The system keychain (Secret Service); never an insecure fallback.
    KeychainStore();
    explicit KeychainStore(std::shared_ptr<KeychainBackend> backend);

    // Saving the empty text deletes the item (both twins when synchronizable).
    QCoro::Task<void> save(QString value, QString key, bool synchronizable, bool availableAfterFirstUnlock) const;
    // Absent when no item exists.
    QCoro::Task<std::optional<QString>> read(QString key, bool synchronizable) const;
    // A missing item is no error.
    QCoro::Task<void> deleteItem(QString key, bool synchronizable) const;

private:
    static QCoro::Task<void> saveWith(std::shared_ptr<KeychainBackend> backend, QString value, QString key,
                                      bool synchronizable, bool availableAfterFirstUnlock);
    static QCoro::Task<std::optional<QString>> readWith(std::shared_ptr<KeychainBackend> backend, QString key,
                                                        bool synchronizable);
    static QCoro::Task<void> deleteWith(std::shared_ptr<KeychainBackend> backend, QString key, bool synchronizable);

    std::shared_ptr<KeychainBackend> m_backend;
};

} // namespace brevaro
