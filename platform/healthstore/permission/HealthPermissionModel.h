#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

class HealthStore;

// The access page's view-model: the system dialog's stand-in. It shows the health store's oldest
// open request (one at a time, in order), each type to be allowed or refused for writing and for
// reading, and hands the answer back to the store, which keeps it. A review (the app's page of the
// system settings) shows every type with its current answer.
class HealthPermissionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird von der App übergeben.")
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool review READ isReview NOTIFY activeChanged)
    Q_PROPERTY(QString title READ title NOTIFY activeChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY activeChanged)
    Q_PROPERTY(QString allText READ allText CONSTANT)
    Q_PROPERTY(bool allAllowed READ allAllowed NOTIFY allowedChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY activeChanged)
    Q_PROPERTY(QString refuseText READ refuseText CONSTANT)
    Q_PROPERTY(bool showsRefuse READ showsRefuse NOTIFY activeChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SectionRole, AllowedRole, TypeRole };

    explicit HealthPermissionModel(HealthStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isActive() const { return m_requestID != 0; }
    bool isReview() const { return m_review; }
    QString title() const;
    QString explanation() const;
    static QString allText() { return QStringLiteral("Alle erlauben"); }
    bool allAllowed() const;
    QString confirmText() const;
    static QString refuseText() { return QStringLiteral("Nicht erlauben"); }
    // The settings page has no refusal of its own: each switch says it.
    bool showsRefuse() const { return isActive() && !m_review; }
    // The app that asks, as the page names it.
    QString appName() const;
    // The store whose requests the page answers.
    HealthStore &store() const { return m_store; }

    Q_INVOKABLE void setAllowed(int row, bool allowed);
    // The "all" switch: every type on, or every one off.
    Q_INVOKABLE void setAllAllowed(bool allowed);
    // "Erlauben": each switch is stored, on as allowed, off as refused. "Fertig" on a review stores
    // only the switches that end other than they started; the rest keep their answers.
    Q_INVOKABLE void confirm();
    // "Nicht erlauben": every requested type is refused, and stored so.
    Q_INVOKABLE void refuse();

Q_SIGNALS:
    void activeChanged();
    void allowedChanged();

private:
    void load();

    struct Row
    {
        QString type;
        bool write = false;
        bool allowed = false;
    };

    HealthStore &m_store;
    quint64 m_requestID = 0;
    bool m_review = false;
    // The types of the request shown: another process's answer may narrow it while it shows.
    QStringList m_shareTypes;
    QStringList m_readTypes;
    std::vector<Row> m_rows;
};

} // namespace brevaro
