#include "app/DemoSignIn.h"

#include "session/SessionManager.h"
#include "store/TorvaneStore.h"

namespace brevaro {

QCoro::Task<std::optional<QString>> signInToDemo(QPointer<SessionManager> session)
{
    if (!session)
        co_return QStringLiteral("Die Anmeldung wurde abgebrochen.");
    TorvaneStore &store = session->store();
    SessionManager *manager = session.data();
    QString label = QStringLiteral("Demo-Anmeldung");
    TorvaneStore::Operation operation = [manager] { return manager->signInWithDemo(); };
    const bool ran = co_await store.runAction(std::move(label), false, std::move(operation));
    if (!session)
        co_return QStringLiteral("Die Anmeldung wurde abgebrochen.");
    if (!ran || !store.user()) {
        co_return QStringLiteral("Die Demo-Anmeldung ist gescheitert: %1")
            .arg(store.errorMessage().value_or(store.status()));
    }
    try {
        co_await store.refreshData();
    } catch (...) {
        // Judged by what arrived below.
    }
    if (!session)
        co_return QStringLiteral("Die Anmeldung wurde abgebrochen.");
    if (!store.summary())
        co_return QStringLiteral("Nach der Demo-Anmeldung sind keine Daten angekommen.");
    co_return std::nullopt;
}

} // namespace brevaro
