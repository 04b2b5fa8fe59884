#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

class HealthStore;

// The permission page's view-model: the types of the open request, each to be allowed or
// refused for writing and for reading; the answer goes to the health store, which keeps it.
class HealthPermissionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird von der App übergeben.")
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString allowAllText READ allowAllText NOTIFY allowedChanged)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(bool allAllowed READ allAllowed NOTIFY allowedChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SectionRole, AllowedRole, TypeRole };

    explicit HealthPermissionModel(HealthStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isActive() const { return m_requestID != 0; }
    QString title() const;
    QString explanation() const;
    QString allowAllText() const;
    QString confirmText() const;
    QString cancelText() const;
    bool allAllowed() const;

    Q_INVOKABLE void setAllowed(int row, bool allowed);
    // Turns every switch on, or every one off when all are on.
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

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
    std::vector<Row> m_rows;
};

} // namespace brevaro
