/*
 * Builds the confirmation sheet for one coach alert and sends the acknowledgement. presentation()
 * wraps construction in a factory that another screen's banner calls. confirm() drops the task of
 * confirmNow(), which copies the alert's metric and the current text and hands acknowledge() to
 * the store's action runner; it emits finished only on success. The confirm button follows the
 * store's busy flag.
 */
#include "coach/CoachAlertConfirmationSheetModel.h"

#include "coach/CoachFeature.h"
#include "async/Errors.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace brevaro {

namespace {

QCoro::Task<void> acknowledge(QPointer<CoachFeature> feature, QString metric, QString remediation)
{
    // Throwing here ends the action as cancelled when the feature is gone by the time the store
    // runs it.
    if (!feature)
        throw CancelledError();
    co_await feature->acknowledgeCoachAlert(std::move(metric), std::move(remediation));
}

} // namespace

CoachAlertConfirmationSheetModel::CoachAlertConfirmationSheetModel(CoachFeature &feature, CoachAlert alert,
                                                                   QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_alert(std::move(alert))
    , m_zone(std::move(zone))
{
    // confirmEnabled reads the store's busy flag, so every change of that flag is passed on to the
    // view.
    connect(&feature.store(), &TorvaneStore::isBusyChanged, this,
            &CoachAlertConfirmationSheetModel::confirmEnabledChanged);
}

AlertConfirmation CoachAlertConfirmationSheetModel::presentation(CoachFeature &feature, QTimeZone zone)
{
    QPointer<CoachFeature> weakFeature(&feature);
    return {componentUrl(), [weakFeature, zone](const CoachAlert &alert, std::function<void()> close,
                                                QObject *owner) -> QObject * {
                // The feature may be gone before the banner opens the sheet; then there is no
                // sheet to show.
                if (!weakFeature)
                    return nullptr;
                auto *sheet = new CoachAlertConfirmationSheetModel(*weakFeature, alert, zone, owner);
                // The sheet is the connection's context, so close runs only while the sheet
                // exists.
                connect(sheet, &CoachAlertConfirmationSheetModel::finished, sheet, std::move(close));
                return sheet;
            }};
}

QUrl CoachAlertConfirmationSheetModel::componentUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Coach/CoachAlertConfirmationSheet.qml"));
}

QString CoachAlertConfirmationSheetModel::observedText() const
{
    const std::optional<Timestamp> observed = m_alert.observedDate();
    if (!observed)
        return {};
    return QStringLiteral("Messung: ")
        + formatDateTime(toQDateTime(*observed).toTimeZone(m_zone), DateStyle::Abbreviated, TimeStyle::Standard);
}

void CoachAlertConfirmationSheetModel::setRemediationText(const QString &text)
{
    if (text == m_remediationText)
        return;
    m_remediationText = text;
    Q_EMIT remediationTextChanged();
}

QString CoachAlertConfirmationSheetModel::hint()
{
    return QStringLiteral("Dieser Hinweis wird nach der Bestätigung ausgeblendet. Neue auffällige Messwerte können "
                          "einen neuen Hinweis auslösen. Dies ist keine medizinische Freigabe.");
}

bool CoachAlertConfirmationSheetModel::confirmEnabled() const
{
    return !m_feature.store().isBusy();
}

void CoachAlertConfirmationSheetModel::confirm()
{
    // The dropped task keeps running on its own; the result only matters to callers of
    // confirmNow().
    auto work = confirmNow();
    Q_UNUSED(work);
}

void CoachAlertConfirmationSheetModel::cancel()
{
    Q_EMIT finished();
}

QCoro::Task<bool> CoachAlertConfirmationSheetModel::confirmNow()
{
    QPointer<CoachAlertConfirmationSheetModel> self(this);
    QPointer<CoachFeature> feature(&m_feature);
    // Both values are copied before the await, so text typed while the request is under way is not
    // sent, and a destroyed sheet is never read.
    const QString metric = m_alert.metric;
    const QString remediation = m_remediationText;
    TorvaneStore::Operation operation = [feature, metric, remediation] {
        return acknowledge(feature, metric, remediation);
    };
    QCoro::Task<bool> action = m_feature.store().runAction(QStringLiteral("Hinweis bestätigt"), true, std::move(operation));
    const bool acknowledged = co_await std::move(action);
    // A false result leaves the sheet open, so the user can try again or cancel.
    if (acknowledged && self)
        Q_EMIT self->finished();
    co_return acknowledged;
}

} // namespace brevaro
