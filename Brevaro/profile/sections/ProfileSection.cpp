#include "profile/sections/ProfileSection.h"

#include "async/Errors.h"
#include "profile/ProfileFeature.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

ProfileActions::ProfileActions(ProfileFeature &feature, QObject *parent) : QObject(parent), m_feature(feature) {}

bool ProfileActions::writeEnabled() const
{
    return !m_feature.store().isBusy() && !m_feature.store().isDemoSession();
}

QString ProfileActions::note() const
{
    return m_ranAction ? m_feature.store().status() : QString();
}

void ProfileActions::run(const QString &label, std::function<QCoro::Task<void>(ProfileFeature &)> operation)
{
    QPointer<ProfileFeature> feature(&m_feature);
    m_feature.store().runAction(label, true, [feature, operation = std::move(operation)]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return operation(*feature);
    });
    if (!m_ranAction) {
        m_ranAction = true;
        // From now on the screen shows how its actions went: running, done or failed.
        connect(&m_feature.store(), &TorvaneStore::statusChanged, this, &ProfileActions::noteChanged);
    }
    Q_EMIT noteChanged();
}

ProfileSection::ProfileSection(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_actions(actions)
{
}

LocaleNumberInput *ProfileSection::numberInput(const QString &)
{
    return nullptr;
}

void ProfileSection::follow(std::initializer_list<StoreSignal> storeSignals)
{
    for (const StoreSignal signal : storeSignals)
        connect(&store(), signal, this, &ProfileSection::changed);
}

TorvaneStore &ProfileSection::store() const
{
    return m_feature.store();
}

void ProfileSection::editProfile(const std::function<void(UserProfile &)> &edit)
{
    UserProfile profile = store().profile();
    edit(profile);
    store().setProfile(std::move(profile));
}

void ProfileSection::openScreen(const QString &id) const
{
    m_feature.openScreen(id);
}

} // namespace brevaro
