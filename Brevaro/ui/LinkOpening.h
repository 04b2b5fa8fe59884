#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

namespace brevaro {

// Nothing on this computer opened a link or file (no browser, no PDF viewer). what() is the
// German message, naming what is missing.
class LinkOpenError : public std::exception
{
public:
    explicit LinkOpenError(const QUrl &url);
    QString description() const { return QString::fromUtf8(m_what); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// Hands `url` to the desktop (QDesktopServices by default); throws LinkOpenError when nothing
// took it, so the caller's error report says so instead of nothing happening.
using LinkOpener = std::function<bool(const QUrl &)>;
void openLink(const QUrl &url, const LinkOpener &opener = {});

} // namespace brevaro
