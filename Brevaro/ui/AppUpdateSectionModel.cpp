/*
 * Turns an AppUpdateSource's state into the texts and flags of the version section, and passes the
 * section's two actions on to the source. Every non-constant property is read again on changed,
 * which setSource emits once and then relays from each stateChanged of the current source.
 * m_source is a QPointer, so every getter and action treats a destroyed source like a missing one.
 */
#include "ui/AppUpdateSectionModel.h"

#include "ui/Symbols.h"

#include <QDesktopServices>

namespace brevaro {

AppUpdateSectionModel::AppUpdateSectionModel(QObject *parent) : QObject(parent) {}

void AppUpdateSectionModel::setSource(AppUpdateSource *source)
{
    // Drops every connection from the old source, so its later signals no longer redraw this
    // model.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &AppUpdateSource::stateChanged, this, &AppUpdateSectionModel::changed);
    // Emitted even when the new source is null, so QML reads the fallback texts again.
    emit changed();
}

QString AppUpdateSectionModel::header()
{
    return QStringLiteral("App-Version");
}

QString AppUpdateSectionModel::installedLabel()
{
    return QStringLiteral("Installiert");
}

QString AppUpdateSectionModel::installedText() const
{
    const auto version = m_source ? m_source->installedVersion() : std::nullopt;
    const auto build = m_source ? m_source->installedBuild() : std::nullopt;
    // Both parts are needed: version "1.4" with build "57" gives "1.4 (Build 57)", and either one
    // missing gives "Unbekannt".
    if (!version || !build)
        return QStringLiteral("Unbekannt");
    return *version + QStringLiteral(" (Build ") + *build + u')';
}

bool AppUpdateSectionModel::hasUpdate() const
{
    return m_source && m_source->availableUpdate().has_value();
}

QString AppUpdateSectionModel::installText() const
{
    const auto update = m_source ? m_source->availableUpdate() : std::nullopt;
    if (!update)
        return {};
    return QStringLiteral("Version ") + update->version + QStringLiteral(" (Build ") + update->build +
           QStringLiteral(") installieren");
}

QString AppUpdateSectionModel::installSymbol()
{
    return symbolGlyph(u"arrow.down.circle.fill");
}

QString AppUpdateSectionModel::checkButtonText()
{
    return QStringLiteral("Nach Updates suchen");
}

bool AppUpdateSectionModel::checking() const
{
    return m_source && m_source->isChecking();
}

QString AppUpdateSectionModel::statusLine() const
{
    // While a check runs, its progress text replaces the source's last message.
    if (checking())
        return QStringLiteral("Updates werden geprüft …");
    return m_source ? m_source->checkMessage() : QString();
}

void AppUpdateSectionModel::checkForUpdates()
{
    // A press during a running check does nothing, so checks never overlap.
    if (m_source && !m_source->isChecking())
        m_source->checkForUpdatesByUser();
}

void AppUpdateSectionModel::openDownloadPage()
{
    // Opens the page only while a release is offered.
    if (m_source && hasUpdate())
        QDesktopServices::openUrl(m_source->downloadPageURL());
}

} // namespace brevaro
