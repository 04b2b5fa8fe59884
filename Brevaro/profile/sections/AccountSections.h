#pragma once

#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "profile/sections/ProfileSection.h"

namespace brevaro {

// "Konto": who is signed in, and how.
class AccountSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString sessionText READ sessionText NOTIFY changed)
    Q_PROPERTY(QString sessionSymbol READ sessionSymbol NOTIFY changed)

public:
    AccountSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QString accountName() const;
    QString accountEmail() const;
    QString sessionText() const;
    QString sessionSymbol() const;
};

// "Rechtliches & Hilfe": the sources page and the maker's four web pages.
class HelpSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QAbstractListModel *webLinks READ webLinks CONSTANT)

public:
    static constexpr auto webHost = "https://brevaro.app";

    HelpSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QAbstractListModel *webLinks() { return &m_webLinks; }
    // "Quellen & Methodik": the sources page.
    Q_INVOKABLE void openSources();

private:
    RowList<LinkRow> m_webLinks;
};

// "Administration": the link to the administration screen, for administrators only.
class AdministrationSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(bool showsAdministration READ showsAdministration NOTIFY changed)

public:
    AdministrationSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    bool showsAdministration() const;
    // "Instanz konfigurieren": a new administration screen.
    Q_INVOKABLE void openAdministration();
};

} // namespace brevaro
