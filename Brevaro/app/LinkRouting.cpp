#include "app/LinkRouting.h"

namespace brevaro {
namespace {

// The parts of a link's text, as written.
struct RawLink
{
    QStringView scheme;
    QStringView host;
    QStringView path;
    bool hasAuthority = false;
};

RawLink split(QStringView text)
{
    RawLink raw;
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return raw;
    raw.scheme = text.left(colon);
    QStringView rest = text.mid(colon + 1);
    if (rest.startsWith(u"//")) {
        raw.hasAuthority = true;
        rest = rest.mid(2);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
            ++end;
        QStringView authority = rest.left(end);
        rest = rest.mid(end);
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.mid(at + 1);
        if (const qsizetype portColon = authority.lastIndexOf(u':');
            portColon >= 0 && !authority.endsWith(u']'))
            authority = authority.left(portColon);
        raw.host = authority;
    }
    qsizetype pathEnd = 0;
    while (pathEnd < rest.size() && rest[pathEnd] != u'?' && rest[pathEnd] != u'#')
        ++pathEnd;
    raw.path = rest.left(pathEnd);
    return raw;
}

} // namespace

LinkTarget linkTarget(const QString &link, const QString &builtInHost)
{
    const QUrl parsed(link, QUrl::StrictMode);
    if (!parsed.isValid())
        return LinkTarget::ignored;
    const RawLink raw = split(link);
    if (!raw.hasAuthority || raw.host.isEmpty())
        return LinkTarget::ignored;
    if (raw.scheme == u"torvane" && raw.host == u"auth")
        return LinkTarget::loginCallback;
    if (raw.scheme != u"https" || builtInHost.isEmpty() || raw.host != builtInHost)
        return LinkTarget::ignored;
    if (raw.path == u"/auth/mobile/callback")
        return LinkTarget::loginCallback;
    if (raw.path == u"/groups/join")
        return LinkTarget::groupInvitation;
    return LinkTarget::ignored;
}

} // namespace brevaro
