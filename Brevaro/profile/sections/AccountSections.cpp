/*
 * Implements three profile blocks on the ProfileSection base. The account block reads the
 * signed-in user and the session kind from the store. The help block fills a fixed list of web
 * links. The administration block shows and opens the admin screen only while the user is an
 * administrator. Getters read the store on every call and cache nothing.
 */
#include "profile/sections/AccountSections.h"

#include "profile/AdminStore.h"
#include "profile/ProfileFeature.h"
#include "store/TorvaneStore.h"

namespace brevaro {

AccountSectionModel::AccountSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    // These are exactly the store values the four getters read: the user and the demo flag.
    follow({&TorvaneStore::userChanged, &TorvaneStore::isDemoSessionChanged});
}

QString AccountSectionModel::accountName() const
{
    // With no user, the name and email both read as a dash instead of empty text.
    return store().user() ? store().user()->displayName : QStringLiteral("–");
}

QString AccountSectionModel::accountEmail() const
{
    return store().user() ? store().user()->email : QStringLiteral("–");
}

QString AccountSectionModel::sessionText() const
{
    return store().isDemoSession() ? QStringLiteral("Lokale Demo-Sitzung") : QStringLiteral("Persönlich angemeldet");
}

QString AccountSectionModel::sessionSymbol() const
{
    return store().isDemoSession() ? QStringLiteral("desktopcomputer") : QStringLiteral("person.badge.key.fill");
}

HelpSectionModel::HelpSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    // Each row's address is webHost plus a path; the support row, for example, gets webHost
    // followed by "/support". The rows are set once here, matching the CONSTANT property.
    const QString host = QLatin1String(webHost);
    m_webLinks.setRows({{QStringLiteral("Support"), host + QStringLiteral("/support")},
                        {QStringLiteral("Über Brevaro"), host + QStringLiteral("/marketing")},
                        {QStringLiteral("Datenschutz"), host + QStringLiteral("/datenschutz")},
                        {QStringLiteral("Impressum"), host + QStringLiteral("/impressum")}});
}

void HelpSectionModel::openSources()
{
    openScreen(QStringLiteral("sources"));
}

AdministrationSectionModel::AdministrationSectionModel(ProfileFeature &feature, ProfileActions &actions,
                                                       QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    // Only the user is followed, since the administrator check depends on nothing else.
    follow({&TorvaneStore::userChanged});
}

bool AdministrationSectionModel::showsAdministration() const
{
    return AdminStore::isAdministrator(store().user());
}

void AdministrationSectionModel::openAdministration()
{
    // The link is gone once the role is; a tap that raced the change opens nothing.
    if (showsAdministration())
        openScreen(QStringLiteral("admin"));
}

} // namespace brevaro
