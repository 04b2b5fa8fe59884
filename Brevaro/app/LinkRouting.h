#pragma once

#include <QString>
#include <QUrl>

namespace brevaro {

// What an incoming link asks of the app.
enum class LinkTarget { ignored, loginCallback, groupInvitation };

// Custom-scheme links "torvane://auth…" and https links to the built-in server's host with the
// path "/auth/mobile/callback" or "/groups/join". Scheme, host and path compare exactly (letter
// case included) against the link's text; query and fragment do not count.
LinkTarget linkTarget(const QString &link, const QString &builtInHost);

} // namespace brevaro
