#pragma once

#include "model/CoachRecords.h"
#include "ui/RiskBannerModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class CoachFeature;

// The sheet in which the user confirms one alert and may note what they did about it. Confirming
// runs the acknowledgement as a store action; the sheet closes (finished) only when it succeeded,
// or when the user cancels.
class CoachAlertConfirmationSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows the alert")
    Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)
    Q_PROPERTY(QString alertHeader READ alertHeader CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString observedValue READ observedValue CONSTANT)
    Q_PROPERTY(QString observedText READ observedText CONSTANT)
    Q_PROPERTY(QString nextStep READ nextStep CONSTANT)
    Q_PROPERTY(QString remediationHeader READ remediationHeader CONSTANT)
    Q_PROPERTY(QString remediationText READ remediationText WRITE setRemediationText NOTIFY remediationTextChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY confirmEnabledChanged)

public:
    CoachAlertConfirmationSheetModel(CoachFeature &feature, CoachAlert alert,
                                     QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);

    // The sheet as a screen of another feature shows it (the overview's risk banner).
    static AlertConfirmation presentation(CoachFeature &feature, QTimeZone zone = QTimeZone::systemTimeZone());
    static QUrl componentUrl();

    const CoachAlert &alert() const { return m_alert; }
    static QString navigationTitle() { return QStringLiteral("Hinweis bestätigen"); }
    static QString alertHeader() { return QStringLiteral("Hinweis"); }
    QString title() const { return m_alert.title; }
    QString observedValue() const { return m_alert.observedValue; }
    // "Messung: 12. Dez. 2026, 17:40:00", or empty without an observation time.
    QString observedText() const;
    QString nextStep() const { return m_alert.nextStep; }
    static QString remediationHeader() { return QStringLiteral("Deine Maßnahme (optional)"); }
    QString remediationText() const { return m_remediationText; }
    void setRemediationText(const QString &text);
    static QString hint();
    static QString cancelText() { return QStringLiteral("Abbrechen"); }
    static QString confirmText() { return QStringLiteral("Bestätigen"); }
    bool confirmEnabled() const;

    // Sends the text exactly as typed; closes on success.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // The confirm action; true when the acknowledgement ran and succeeded.
    QCoro::Task<bool> confirmNow();

Q_SIGNALS:
    void remediationTextChanged();
    void confirmEnabledChanged();
    // The sheet is to close.
    void finished();

private:
    CoachFeature &m_feature;
    CoachAlert m_alert;
    QTimeZone m_zone;
    QString m_remediationText;
};

} // namespace brevaro
