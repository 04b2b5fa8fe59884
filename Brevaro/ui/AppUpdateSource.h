#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace brevaro {

// A newer release offered for installation.
struct AppReleaseOffer
{
    QString version;
    QString build;

    friend bool operator==(const AppReleaseOffer &, const AppReleaseOffer &) = default;
};

// What the version and update section shows of the release check, and the one thing it asks of
// it. The release checker implements it; `stateChanged` fires whenever any value changes.
class AppUpdateSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QString> installedVersion() const = 0;
    virtual std::optional<QString> installedBuild() const = 0;
    // The newest newer release of the last successful check, also when the user put it off.
    virtual std::optional<AppReleaseOffer> availableUpdate() const = 0;
    virtual bool isChecking() const = 0;
    virtual QString checkMessage() const = 0;
    virtual QUrl downloadPageURL() const = 0;
    // Starts a check on the user's request (a put-off release may prompt again).
    virtual void checkForUpdatesByUser() = 0;

signals:
    void stateChanged();
};

// A source holding plain values: stands in for the checker in previews and tests.
class FixedAppUpdateSource : public AppUpdateSource
{
    Q_OBJECT

public:
    using AppUpdateSource::AppUpdateSource;

    struct State
    {
        std::optional<QString> installedVersion;
        std::optional<QString> installedBuild;
        std::optional<AppReleaseOffer> availableUpdate;
        bool isChecking = false;
        QString checkMessage;
        QUrl downloadPageURL;
    };

    void setState(State state)
    {
        m_state = std::move(state);
        emit stateChanged();
    }
    int userChecks() const { return m_userChecks; }

    std::optional<QString> installedVersion() const override { return m_state.installedVersion; }
    std::optional<QString> installedBuild() const override { return m_state.installedBuild; }
    std::optional<AppReleaseOffer> availableUpdate() const override { return m_state.availableUpdate; }
    bool isChecking() const override { return m_state.isChecking; }
    QString checkMessage() const override { return m_state.checkMessage; }
    QUrl downloadPageURL() const override { return m_state.downloadPageURL; }
    void checkForUpdatesByUser() override { ++m_userChecks; }

private:
    State m_state;
    int m_userChecks = 0;
};

} // namespace brevaro
