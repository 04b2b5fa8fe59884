#pragma once

#include "model/CoachRecords.h"
#include "model/RecordListModel.h"

#include <QColor>
#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace brevaro {

// One current warning as the banner shows it; `observedText` is "Messung: …" or empty.
struct RiskAlertRow
{
    QString title;
    QString observedValue;
    QString observedText;
    QString nextStep;
    bool operator==(const RiskAlertRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(RiskAlertRow, (), (title, observedValue, observedText, nextStep))

// The alerts a banner shows: those not yet confirmed, and confirmed ones that a newer
// measurement brought back; in the order given.
std::vector<CoachAlert> currentAlerts(const CoachRisk &risk);
// Whether one of `alerts` has the severity "urgent" (exact).
bool hasUrgentAlert(const std::vector<CoachAlert> &alerts);

// How a screen shows the confirmation sheet of an alert when another feature owns that sheet: the
// sheet's QML file, whose required property `sheet` takes the view-model, and the maker of that
// view-model (owned by `owner`), which calls `close` when the sheet is to close.
struct AlertConfirmation
{
    QUrl component;
    std::function<QObject *(const CoachAlert &alert, std::function<void()> close, QObject *owner)> make;

    explicit operator bool() const { return !component.isEmpty() && make; }
};

// The banner of the coach's current warnings, each with its confirmation button. Shows nothing
// when no warning is current. What confirming means is the caller's.
class RiskBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasAlerts READ hasAlerts NOTIFY changed)
    Q_PROPERTY(bool urgent READ urgent NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *alerts READ alertsModel CONSTANT)
    Q_PROPERTY(QString disclaimer READ disclaimer NOTIFY changed)
    Q_PROPERTY(QString acknowledgeText READ acknowledgeText CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)

public:
    using Acknowledge = std::function<void(const CoachAlert &)>;

    explicit RiskBannerModel(QObject *parent = nullptr);

    void setRisk(CoachRisk risk);
    void setAcknowledge(Acknowledge acknowledge) { m_acknowledge = std::move(acknowledge); }
    // Observation times are shown in this zone (the system's by default).
    void setTimeZone(const QTimeZone &zone);

    const std::vector<CoachAlert> &current() const { return m_current; }
    bool hasAlerts() const { return !m_current.empty(); }
    bool urgent() const { return m_urgent; }
    QString headerText() const;
    QString headerSymbol() const;
    const std::vector<RiskAlertRow> &alerts() const { return m_alerts.rows(); }
    QAbstractListModel *alertsModel() { return &m_alerts; }
    QString disclaimer() const { return m_risk.disclaimer; }
    static QString acknowledgeText();
    QColor backgroundColor() const;
    QColor textColor() const;

    // The confirmation button of the alert at `index` of the current ones.
    Q_INVOKABLE void acknowledge(int index);

signals:
    void changed();

private:
    void publishAlerts();
    QString observationText(const CoachAlert &alert) const;

    CoachRisk m_risk;
    std::vector<CoachAlert> m_current;
    bool m_urgent = false;
    Acknowledge m_acknowledge;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    RowList<RiskAlertRow> m_alerts;
};

} // namespace brevaro
