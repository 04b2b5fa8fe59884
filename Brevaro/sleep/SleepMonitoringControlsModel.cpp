#include "sleep/SleepMonitoringControlsModel.h"

#include "sleep/SleepAudioFeature.h"
#include "store/TorvaneStore.h"

namespace brevaro {

SleepMonitoringControlsModel::SleepMonitoringControlsModel(TorvaneStore &store, SleepAudioFeature &feature,
                                                           QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
{
    SleepAudioMonitor *monitor = m_feature.monitor();
    for (auto signal : {&SleepAudioMonitor::isMonitoringChanged, &SleepAudioMonitor::lastErrorMessageChanged,
                        &SleepAudioMonitor::pendingUploadCountChanged,
                        &SleepAudioMonitor::lastUploadErrorMessageChanged})
        connect(monitor, signal, this, &SleepMonitoringControlsModel::changed);
    for (auto signal : {&TorvaneStore::profileChanged, &TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged})
        connect(&m_store, signal, this, &SleepMonitoringControlsModel::changed);
    // The note leaves out what the error lines show.
    connect(this, &SleepMonitoringControlsModel::changed, this, &SleepMonitoringControlsModel::actionNoteChanged);
}

bool SleepMonitoringControlsModel::switchesOn() const
{
    return m_store.profile().sleepAudioEnabled && m_store.profile().sleepAudioRecordingConsent;
}

bool SleepMonitoringControlsModel::monitoring() const
{
    return m_feature.monitor()->isMonitoring();
}

QString SleepMonitoringControlsModel::statusText() const
{
    return monitoring() ? QStringLiteral("Überwachung läuft") : QStringLiteral("Überwachung ist beendet");
}

QString SleepMonitoringControlsModel::statusSymbol() const
{
    return monitoring() ? QStringLiteral("waveform.circle.fill") : QStringLiteral("waveform.circle");
}

QString SleepMonitoringControlsModel::buttonTitle() const
{
    return monitoring() ? QStringLiteral("Schlafüberwachung beenden") : QStringLiteral("Schlafüberwachung jetzt starten");
}

bool SleepMonitoringControlsModel::buttonEnabled() const
{
    return switchesOn() && !m_store.isBusy() && !m_store.isDemoSession();
}

QString SleepMonitoringControlsModel::profileHint() const
{
    if (switchesOn())
        return {};
    return QStringLiteral("Aktiviere die Schlafüberwachung und die ausdrückliche Aufnahme-Einwilligung zuerst im Profil.");
}

QString SleepMonitoringControlsModel::errorLine() const
{
    return m_feature.monitor()->lastErrorMessage();
}

QString SleepMonitoringControlsModel::uploadLine() const
{
    const int count = m_feature.monitor()->pendingUploadCount();
    if (count < 1)
        return {};
    return QString::number(count) + QStringLiteral(" Ereignis") + (count == 1 ? QString() : QStringLiteral("se"))
        + QStringLiteral(" wird im Hintergrund ausgewertet");
}

QString SleepMonitoringControlsModel::uploadErrorLine() const
{
    return m_feature.monitor()->lastUploadErrorMessage();
}

QString SleepMonitoringControlsModel::actionNote() const
{
    if (!m_pressed)
        return {};
    // A start the microphone refused ends in the monitor's own error, which its line shows already.
    const QString status = m_store.status();
    if (status == errorLine() || status == uploadErrorLine())
        return {};
    return status;
}

void SleepMonitoringControlsModel::toggle()
{
    if (!buttonEnabled())
        return;
    if (!m_pressed) {
        m_pressed = true;
        // The start runs behind the window's busy layer and ends in a status text: shown here.
        connect(&m_store, &TorvaneStore::statusChanged, this, &SleepMonitoringControlsModel::actionNoteChanged);
    }
    m_feature.settings().toggleSleepAudioMonitoring();
    Q_EMIT actionNoteChanged();
}

} // namespace brevaro
