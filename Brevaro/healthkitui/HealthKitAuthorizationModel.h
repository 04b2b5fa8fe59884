#pragma once

#include "model/RecordListModel.h"
#include "store/ActionNote.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace brevaro {

// A device of the account in the sync master choice.
struct HealthKitDeviceChoice
{
    QString deviceId;
    // Its name, marked when it is this device.
    QString label;
    bool operator==(const HealthKitDeviceChoice &) const = default;
};
BOOST_DESCRIBE_STRUCT(HealthKitDeviceChoice, (), (deviceId, label))

class HealthKitBridge;
class HealthKitState;
class TorvaneStore;

// The Apple Health release section (sign-in screen, the "Apple Health" card of the data sources,
// the profile): the local release state, the account's sync master and the buttons, from the health
// bridge's published state; every button calls the bridge. Without a bridge it shows the start state.
class HealthKitAuthorizationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(bool showsSyncButtonAllowed READ showsSyncButtonAllowed WRITE setShowsSyncButtonAllowed NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString stateGlyph READ stateGlyph NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool showsNewTypesNotice READ showsNewTypesNotice NOTIFY changed)
    Q_PROPERTY(bool showsSettingsHint READ showsSettingsHint NOTIFY changed)
    Q_PROPERTY(bool showsMasterSection READ showsMasterSection NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *devices READ devices CONSTANT)
    Q_PROPERTY(bool hasDevices READ hasDevices NOTIFY changed)
    Q_PROPERTY(int masterIndex READ masterIndex NOTIFY changed)
    Q_PROPERTY(bool isMasterDevice READ isMasterDevice NOTIFY changed)
    Q_PROPERTY(QString backgroundDeliveryError READ backgroundDeliveryError NOTIFY changed)
    Q_PROPERTY(QString connectionError READ connectionError NOTIFY changed)
    Q_PROPERTY(QString primaryKind READ primaryKind NOTIFY changed)
    Q_PROPERTY(QString releaseButtonText READ releaseButtonText NOTIFY changed)
    Q_PROPERTY(QString releaseButtonGlyph READ releaseButtonGlyph NOTIFY changed)
    Q_PROPERTY(bool releaseButtonEnabled READ releaseButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool showsSettingsButton READ showsSettingsButton NOTIFY changed)
    Q_PROPERTY(bool showsSyncButton READ showsSyncButton NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString transferText READ transferText NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // After a press of one of the section's buttons, how it went: the store's status line while that
    // work runs, which the embedding screen may show far away or not at all; then how it ended.
    Q_PROPERTY(QString actionNote READ actionNote NOTIFY changed)

public:
    explicit HealthKitAuthorizationModel(TorvaneStore &store, HealthKitBridge *healthKit = nullptr,
                                         QObject *parent = nullptr);
    void setHealthKit(HealthKitBridge *healthKit);

    bool showsSyncButtonAllowed() const { return m_showsSyncButton; }
    void setShowsSyncButtonAllowed(bool shows);

    static QString headerTitle() { return QStringLiteral("Lokale HealthKit-Freigabe"); }
    QString stateGlyph() const;
    QString stateLabel() const;
    QColor stateColor() const;
    QString description() const;
    bool showsNewTypesNotice() const;
    bool showsSettingsHint() const;
    bool showsMasterSection() const;
    // The account's devices, in list order.
    QAbstractListModel *devices() { return &m_devices; }
    bool hasDevices() const;
    const std::vector<HealthKitDeviceChoice> &deviceChoices() const { return m_devices.rows(); }
    // The first device marked as master; -1 when none is.
    int masterIndex() const;
    bool isMasterDevice() const;
    QString backgroundDeliveryError() const;
    QString connectionError() const;
    // "demo", "notMaster", "release" or empty: what leads the button row.
    QString primaryKind() const;
    QString releaseButtonText() const;
    QString releaseButtonGlyph() const;
    bool releaseButtonEnabled() const;
    bool showsSettingsButton() const;
    bool showsSyncButton() const;
    bool busy() const;
    QString transferText() const;
    QString progressText() const;
    QString actionNote() const;

    // On coming on screen: the release state, then the devices when signed in.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void requestAuthorization();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void chooseMaster(int index);
    Q_INVOKABLE void confirmMaster();
    Q_INVOKABLE void sync();

signals:
    void changed();

private:
    bool needsAuthorizationRequest() const;
    std::vector<HealthKitDeviceChoice> deviceRows() const;
    const HealthKitState &state() const;
    // The note follows the work a button started until it has ended.
    static QCoro::Task<void> noteUntilDone(QPointer<HealthKitAuthorizationModel> self, QCoro::Task<void> work);
    void followRelease();

    TorvaneStore &m_store;
    QPointer<HealthKitBridge> m_healthKit;
    bool m_showsSyncButton = false;
    ActionNote m_note;
    // The release dialog that a press opened is still open; it has closed and its outcome is due.
    bool m_releaseOpen = false;
    bool m_releaseClosed = false;
    RowList<HealthKitDeviceChoice> m_devices{this};
};

} // namespace brevaro
