#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class SleepAudioFeature;
class TorvaneStore;

// The sleep page's monitoring card: the monitor's state, the start/stop button and its lines.
class SleepMonitoringControlsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sleep page")
    Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    Q_PROPERTY(QString profileHint READ profileHint NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(QString uploadLine READ uploadLine NOTIFY changed)
    Q_PROPERTY(QString uploadErrorLine READ uploadErrorLine NOTIFY changed)
    // After a press, how it went: starting, then running until when, ended, or why it failed.
    Q_PROPERTY(QString actionNote READ actionNote NOTIFY actionNoteChanged)

public:
    SleepMonitoringControlsModel(TorvaneStore &store, SleepAudioFeature &feature, QObject *parent = nullptr);

    bool monitoring() const;
    QString statusText() const;
    QString statusSymbol() const;
    QString buttonTitle() const;
    bool buttonEnabled() const;
    // Empty when monitoring and consent are both on.
    QString profileHint() const;
    QString errorLine() const;
    QString uploadLine() const;
    QString uploadErrorLine() const;
    QString actionNote() const;

    // Starts a session now or ends the running one (does not wait for it).
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();
    void actionNoteChanged();

private:
    bool switchesOn() const;

    TorvaneStore &m_store;
    SleepAudioFeature &m_feature;
    bool m_pressed = false;
};

} // namespace brevaro
