#pragma once

#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "profile/sections/ProfileSection.h"
#include "training/TrainingFeature.h"

#include <QTimeZone>

namespace brevaro {

// "Server & iOS-Bridge": the server address, stored as typed, and whether this device holds its
// bridge token.
class ServerBridgeSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY changed)
    Q_PROPERTY(QString bridgeState READ bridgeState NOTIFY changed)

public:
    ServerBridgeSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QString serverURL() const;
    void setServerURL(const QString &address);
    QString bridgeState() const;
};

// "Kalender & Trainingsverfügbarkeit": calendar access, the last busy-time transfer and the
// training-calendar subscription.
class CalendarSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    // "notDetermined", "denied" or "authorized".
    Q_PROPERTY(QString calendarAccess READ calendarAccess NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *calendarTransfer READ calendarTransfer CONSTANT)
    // Access granted, nothing transferred yet.
    Q_PROPERTY(bool showsNoTransfer READ showsNoTransfer NOTIFY changed)
    Q_PROPERTY(bool writeEnabled READ writeEnabled NOTIFY changed)
    // The training feature's calendar prompt, shown on the profile as well; null without the feature.
    Q_PROPERTY(brevaro::TrainingFeature *training READ training CONSTANT)

public:
    CalendarSectionModel(ProfileFeature &feature, ProfileActions &actions, QTimeZone zone, QObject *parent = nullptr);

    QString calendarAccess() const;
    QAbstractListModel *calendarTransfer() { return &m_calendarTransfer; }
    bool showsNoTransfer() const;
    bool writeEnabled() const { return m_actions.writeEnabled(); }
    TrainingFeature *training() const;

    Q_INVOKABLE void requestCalendarAccess();
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void syncCalendar();
    Q_INVOKABLE void subscribeTrainingCalendar();

private:
    void showTransfer();

    QTimeZone m_zone;
    RowList<LabelledValueRow> m_calendarTransfer;
};

} // namespace brevaro
