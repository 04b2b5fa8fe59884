#include "store/TorvaneStore.h"

#include "store/ServerAddress.h"

namespace brevaro {

TorvaneStore::TorvaneStore(QSettings *settings, std::shared_ptr<KeychainBackend> keychainBackend, QObject *parent)
    : QObject(parent)
    , m_ownedSettings(settings ? nullptr : std::make_unique<QSettings>())
    , m_settings(settings ? settings : m_ownedSettings.get())
    , m_builtInServerAddress(configuredServerAddress())
    , m_keychain(keychainBackend ? KeychainStore(std::move(keychainBackend)) : KeychainStore())
{
    // Start values that differ from a default-constructed field; the default profile is
    // UserProfile's own default.
    m_status = QStringLiteral("Bereit");

    // No sign-out is in flight at the start.
    m_signOutDeletions.set();

    // Every start begins with the built-in server (also the default when nothing is stored); written
    // only over another address, so that a usual start does not write the settings file (and wait
    // for its syncs) before the first frame.
    const QVariant stored = m_settings->value(QLatin1String(serverURLKey));
    if (stored.isValid() && stored.toString() != m_builtInServerAddress)
        m_settings->setValue(QLatin1String(serverURLKey), m_builtInServerAddress);
}

TorvaneStore::~TorvaneStore()
{
    // Long work must not outlive the store it writes into.
    m_dataRefresh.reset();
}

std::optional<QString> TorvaneStore::currentUserID() const
{
    if (const auto &signedIn = user())
        return signedIn->id;
    return std::nullopt;
}

bool TorvaneStore::isCurrent(const QUuid &generation, const std::optional<QString> &userID) const
{
    return m_sessionGeneration == generation && currentUserID() == userID;
}

void TorvaneStore::setAccessToken(QString token, QString origin)
{
    m_accessTokenOrigin = token.isEmpty() ? QString() : std::move(origin);
    m_accessToken = std::move(token);
}

void TorvaneStore::configureAdventures()
{
    const auto &signedIn = user();
    if (!signedIn || !m_stories)
        return;
    m_stories->configure(apiClient(), signedIn->id);
}

void TorvaneStore::publishWatchSnapshot()
{
    if (m_watch)
        m_watch->publishWatchSnapshot();
}

DataLoadToken::DataLoadToken(TorvaneStore &store)
    : m_store(&store)
    , m_token(QUuid::createUuid())
{
    LoadTokens tokens = store.activeDataLoads();
    tokens.insert(m_token);
    store.setActiveDataLoads(std::move(tokens));
}

DataLoadToken::~DataLoadToken()
{
    // A session reset may have emptied the set already.
    if (!m_store || !m_store->activeDataLoads().contains(m_token))
        return;
    LoadTokens tokens = m_store->activeDataLoads();
    tokens.remove(m_token);
    m_store->setActiveDataLoads(std::move(tokens));
}

} // namespace brevaro
