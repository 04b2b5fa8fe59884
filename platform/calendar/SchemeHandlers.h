#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace brevaro {

// Whether the desktop has an application for addresses of `scheme` (the MIME type
// "x-scheme-handler/<scheme>" in a mimeapps.list, a mimeinfo.cache or a desktop entry of the
// user's or the system's application folders).
bool hasSchemeHandler(const QString &scheme);

// Hands an outside address to the system, with the answer whether it was opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

// The desktop's URL handler: opened only when an application for the scheme is registered.
class DesktopUrlOpener final : public UrlOpener
{
public:
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace brevaro
