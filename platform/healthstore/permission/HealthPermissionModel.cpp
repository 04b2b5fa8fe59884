/*
 * Presents the health store's oldest open authorization request as a list model with one row per
 * requested type: the share (write) types first, then the read types, each row with an on/off
 * switch. load() rebuilds the rows when the store reports that a request began or finished. The
 * switches change through setData, setAllowed or setAllAllowed. confirm() or refuse() then hands
 * the answer back to the store under the id of the request shown. m_requestID is 0 while nothing
 * is open, which makes the page inactive and the answer calls do nothing.
 */
#include "platform/healthstore/permission/HealthPermissionModel.h"

#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/permission/HealthTypeNames.h"

#include <QSet>

#include <algorithm>

namespace brevaro {

HealthPermissionModel::HealthPermissionModel(HealthStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    // Both signals lead to the same reload; load's early return keeps a repeated signal from
    // resetting switches the user has already moved.
    connect(&m_store, &HealthStore::authorizationRequested, this, &HealthPermissionModel::load);
    connect(&m_store, &HealthStore::authorizationRequestFinished, this, &HealthPermissionModel::load);
    // A request that is already open when the model is built shows at once, without waiting for a
    // signal.
    load();
}

void HealthPermissionModel::load()
{
    const auto request = m_store.pendingAuthorizationRequest();
    // No open request is recorded as id 0, the value isActive() tests.
    const quint64 id = request ? request->id : 0;
    // The same request with unchanged type lists is left alone. If another answer narrows its
    // lists, the rows are rebuilt from the request's stored answers, which drops any switches
    // moved since.
    if (id == m_requestID && (!request || (request->shareTypes == m_shareTypes && request->readTypes == m_readTypes)))
        return;
    // The reset must begin before the rows are cleared, so that views never read rows that are
    // about to go away.
    beginResetModel();
    m_rows.clear();
    m_shareTypes.clear();
    m_readTypes.clear();
    m_review = request && request->review;
    if (request) {
        m_shareTypes = request->shareTypes;
        m_readTypes = request->readTypes;
        // A first request starts with every switch off, as the system's dialog does; a review
        // with the answers given before.
        for (const auto &type : request->shareTypes)
            m_rows.push_back({type, true, request->allowedShare.contains(type)});
        // A type asked for both writing and reading gets two rows, one with write set and one
        // without.
        for (const auto &type : request->readTypes)
            m_rows.push_back({type, false, request->allowedRead.contains(type)});
    }
    m_requestID = id;
    endResetModel();
    // Both signals follow every rebuild, because title, texts, active state and allAllowed all
    // depend on the new request.
    Q_EMIT activeChanged();
    Q_EMIT allowedChanged();
}

int HealthPermissionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HealthPermissionModel::data(const QModelIndex &index, int role) const
{
    // Rejects out-of-range rows and child indexes before the vector is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return healthTypeDisplayName(row.type);
    case SectionRole:
        // Write rows and read rows get different headings that name the app, so a view can group
        // the rows by this role.
        return (row.write ? QStringLiteral("„%1“ darf Daten schreiben") : QStringLiteral("„%1“ darf Daten lesen"))
            .arg(appName());
    case AllowedRole:
        return row.allowed;
    case TypeRole:
        return row.type;
    default:
        return {};
    }
}

bool HealthPermissionModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the switch can be edited; every other role is refused.
    if (role != AllowedRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Reports success even when the value did not change; setAllowed then emits nothing.
    setAllowed(index.row(), value.toBool());
    return true;
}

Qt::ItemFlags HealthPermissionModel::flags(const QModelIndex &index) const
{
    // Every valid row is editable, so views may write AllowedRole back through setData.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QHash<int, QByteArray> HealthPermissionModel::roleNames() const
{
    return {{NameRole, "name"}, {SectionRole, "section"}, {AllowedRole, "allowed"}, {TypeRole, "type"}};
}

QString HealthPermissionModel::appName() const
{
    return m_store.appSource().name;
}

QString HealthPermissionModel::title() const
{
    return m_review ? QStringLiteral("Berechtigungen von „%1“").arg(appName())
                    : QStringLiteral("Zugriff auf Gesundheitsdaten");
}

QString HealthPermissionModel::explanation() const
{
    if (m_review) {
        return QStringLiteral("Hier legst du fest, welche Gesundheitsdaten „%1“ lesen und schreiben darf. Deine Auswahl "
                              "gilt, sobald du „Fertig“ wählst.")
            .arg(appName());
    }
    return QStringLiteral("„%1“ möchte auf die Gesundheitsdaten dieses Computers zugreifen: Werte lesen, um sie mit "
                          "deinem Konto abzugleichen, und Werte deines Kontos hier speichern. Was du ausgeschaltet "
                          "lässt, wird abgelehnt und nicht erneut erfragt; ändern kannst du es später in den "
                          "Berechtigungen der App.")
        .arg(appName());
}

QString HealthPermissionModel::confirmText() const
{
    return m_review ? QStringLiteral("Fertig") : QStringLiteral("Erlauben");
}

bool HealthPermissionModel::allAllowed() const
{
    // With no rows, for example when no request is open, the "all" switch reads as off rather than
    // vacuously on.
    return !m_rows.empty() && std::all_of(m_rows.begin(), m_rows.end(), [](const Row &row) { return row.allowed; });
}

void HealthPermissionModel::setAllowed(int row, bool allowed)
{
    // Guards calls from QML that pass a row outside the current list.
    if (row < 0 || row >= rowCount())
        return;
    auto &entry = m_rows[static_cast<size_t>(row)];
    // An unchanged value emits no signals.
    if (entry.allowed == allowed)
        return;
    entry.allowed = allowed;
    Q_EMIT dataChanged(index(row), index(row), {AllowedRole});
    // Any single switch can change allAllowed, so that property's signal follows each change.
    Q_EMIT allowedChanged();
}

void HealthPermissionModel::setAllAllowed(bool allowed)
{
    // Each row goes through setAllowed, so each changed row sends its own dataChanged.
    for (int row = 0; row < rowCount(); ++row)
        setAllowed(row, allowed);
}

void HealthPermissionModel::confirm()
{
    if (!m_requestID)
        return;
    QSet<QString> share;
    QSet<QString> read;
    // Only switches that are on are sent: write rows go into the share set and read rows into the
    // read set, while switches left off are absent from both.
    for (const auto &row : m_rows)
        if (row.allowed)
            (row.write ? share : read).insert(row.type);
    m_store.answerAuthorization(m_requestID, share, read);
}

void HealthPermissionModel::refuse()
{
    // An answer all the same: the request succeeds, and what was refused is not asked again.
    if (m_requestID)
        m_store.answerAuthorization(m_requestID, {}, {});
}

} // namespace brevaro
