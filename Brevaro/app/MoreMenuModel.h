#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "model/RecordListModel.h"
#include "ui/LinkOpening.h"

#include <vector>

namespace brevaro {

class TorvaneStore;

// One row of the menu: a screen of the catalog to push, or a page of the service to open outside.
struct MoreMenuRow
{
    QString section;
    // The first row of its section: the section's header stands above it.
    bool startsSection = false;
    QString label;
    QString glyph;
    QString iconColor;
    // The screen id, empty for a web row.
    QString screen;
    // The page address, empty for a screen row.
    QString url;
    bool operator==(const MoreMenuRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(MoreMenuRow, (), (section, startsSection, label, glyph, iconColor, screen, url))

// The "Mehr" menu: four sections of rows that open a screen or a page of the service's web site.
// Rebuilt when the user or the server address changes (the administration row follows the role).
class MoreMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(QString title READ title CONSTANT)
    // The rows in menu order; the section headers are the rows' `section`.
    Q_PROPERTY(QAbstractListModel *rows READ rowsModel CONSTANT)

public:
    MoreMenuModel(TorvaneStore &store, QString builtInServerAddress, QObject *parent = nullptr);

    static QString title() { return QStringLiteral("Mehr"); }
    std::vector<MoreMenuRow> rows() const;
    QAbstractListModel *rowsModel() { return &m_rows; }
    bool showsAdministration() const;

    // A page of the service: the server address without leading and trailing "/", then "/" and
    // the path; the built-in address when that is no valid address.
    static QUrl pageURL(const QString &serverURL, const QString &builtInServerAddress, const QString &path);

    // Opens a page or link outside the app; when nothing on this computer can (no browser), the
    // store reports it. The sources page opens its links through here too.
    Q_INVOKABLE void openExternal(const QUrl &url);
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

private:
    void rebuild() { m_rows.setRows(rows()); }

    TorvaneStore &m_store;
    QString m_builtInServerAddress;
    RowList<MoreMenuRow> m_rows;
    LinkOpener m_opener;
};

} // namespace brevaro
