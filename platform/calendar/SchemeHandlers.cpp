/*
 * Decides whether the desktop registers an application for a URL scheme by reading the freedesktop
 * association files as plain key=value text, and opens a URL only when one is found.
 * hasSchemeHandler tries the user's and the system's mimeapps.list files first, then each
 * application folder's mimeapps.list and mimeinfo.cache, and only then walks every desktop entry
 * below that folder, the costliest step; it stops at the first match.
 */
#include "platform/calendar/SchemeHandlers.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace brevaro {

namespace {

// True when a file of "key=value" lines names `mimeType` with a value in one of `sections`, or
// (`listKey` set) lists it in the value of that key.
bool fileNames(const QString &path, const QStringList &sections, const QString &mimeType, const QString &listKey = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Empty until the first bracketed header, so lines above any section never match.
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (!sections.contains(section))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Without listKey the MIME type must be the key and have a non-empty value, as in
        // "x-scheme-handler/mailto=app.desktop;"; with listKey it must be one entry of the
        // ';'-separated list, as in "MimeType=text/html;x-scheme-handler/mailto;".
        if (listKey.isEmpty() ? key == mimeType && !value.isEmpty()
                              : key == listKey && value.split(u';', Qt::SkipEmptyParts).contains(mimeType))
            return true;
    }
    return false;
}

} // namespace

bool hasSchemeHandler(const QString &scheme)
{
    if (scheme.isEmpty())
        return false;
    // Lowercased so that "MAILTO" looks up the same type as "mailto"; the key comparison in
    // fileNames is exact.
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QStringList associations{QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")};
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (fileNames(folder + QStringLiteral("/mimeapps.list"), associations, mimeType))
            return true;
    }
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (fileNames(folder + QStringLiteral("/mimeapps.list"), associations, mimeType)
            || fileNames(folder + QStringLiteral("/mimeinfo.cache"), {QStringLiteral("[MIME Cache]")}, mimeType))
            return true;
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            if (fileNames(entries.next(), {QStringLiteral("[Desktop Entry]")}, mimeType, QStringLiteral("MimeType")))
                return true;
        }
    }
    return false;
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    // Without a registered handler the system is never asked and the answer is false.
    if (!hasSchemeHandler(url.scheme()))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace brevaro
