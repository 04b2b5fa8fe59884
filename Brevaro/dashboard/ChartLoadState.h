#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// What a chart whose values come from the server says besides them: while its first values load,
// that they load; when a load failed, that it failed. A failed load never reads as "no data":
// without values the failure takes the chart's place, with values they stay and a line says the
// update failed.
class ChartLoadState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the screens whose charts load")
    Q_PROPERTY(bool replacesChart READ replacesChart NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    explicit ChartLoadState(QObject *parent = nullptr) : QObject(parent) {}

    // A load started; what is shown stays until it ends.
    void started();
    // The newest load ended with values (or none).
    void succeeded();
    // The newest load failed with this German message.
    void failed(const QString &message);
    // The newest load was cancelled: nothing to report.
    void stopped();
    // Whether the chart shows values now.
    void setHasValues(bool hasValues);

    bool replacesChart() const { return !m_hasValues && (m_loading || !m_failure.isEmpty()); }
    bool loading() const { return m_loading; }
    QString title() const;
    QString description() const;
    QString symbol() const;
    QString notice() const;

Q_SIGNALS:
    void changed();

private:
    bool m_loading = false;
    bool m_hasValues = false;
    QString m_failure;
};

} // namespace brevaro
