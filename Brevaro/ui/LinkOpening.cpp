/*
 * Opens a URL through an injected opener or the desktop. When nothing opens it, `openLink` throws
 * a `LinkOpenError` whose German message is chosen by the kind of URL.
 */
#include "ui/LinkOpening.h"

#include <QDesktopServices>

namespace brevaro {

namespace {

QString missingProgram(const QUrl &url)
{
    // Checked before the general local-file case, which would also match a PDF.
    if (url.isLocalFile() && url.path().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return QStringLiteral("Es ist kein PDF-Betrachter eingerichtet, der diese Datei öffnen kann: ")
             + url.toLocalFile();
    if (url.scheme() == u"mailto")
        return QStringLiteral("Es ist kein E-Mail-Programm eingerichtet, das diese Nachricht öffnen kann.");
    if (url.isLocalFile())
        return QStringLiteral("Es ist kein Programm eingerichtet, das diese Datei öffnen kann: ") + url.toLocalFile();
    // `RemoveUserInfo` keeps any user name and password in the URL out of the message.
    return QStringLiteral("Es ist kein Browser eingerichtet, der diesen Link öffnen kann: ")
         + url.toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace

LinkOpenError::LinkOpenError(const QUrl &url)
    : m_what(missingProgram(url).toUtf8())
{
}

void openLink(const QUrl &url, const LinkOpener &opener)
{
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        throw LinkOpenError(url);
}

} // namespace brevaro
