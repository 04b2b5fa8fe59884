#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class TorvaneStore;

// The "Mehr" menu: four sections of rows that open a screen or a page of the service's web site.
// Rebuilt when the user or the server address changes (the administration row follows the role).
class MoreMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)

public:
    MoreMenuModel(TorvaneStore &store, QString builtInServerAddress, QObject *parent = nullptr);

    static QString title() { return QStringLiteral("Mehr"); }
    // Each section: {header, rows}; each row: {text, glyph, iconColor, screen, url}.
    QVariantList sections() const;
    bool showsAdministration() const;

    // A page of the service: the server address without leading and trailing "/", then "/" and
    // the path; the built-in address when that is no valid address.
    static QUrl pageURL(const QString &serverURL, const QString &builtInServerAddress, const QString &path);

    Q_INVOKABLE static void openExternal(const QUrl &url);

signals:
    void sectionsChanged();

private:
    TorvaneStore &m_store;
    QString m_builtInServerAddress;
};

} // namespace brevaro
