#include "demo-server/Router.h"

#include <QUrl>

namespace brevaro::demo {

namespace {

QStringList segmentsOf(const QString &path)
{
    QStringList parts = path.split(u'/');
    // "/api/v1/x" and "api/v1/x/" name the same route.
    while (!parts.isEmpty() && parts.front().isEmpty())
        parts.removeFirst();
    while (!parts.isEmpty() && parts.back().isEmpty())
        parts.removeLast();
    // Split before decoding, so an escaped "/" stays inside its segment.
    for (QString &part : parts)
        part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

bool matches(const QStringList &pattern, const QStringList &path, QStringList &ids)
{
    if (pattern.size() != path.size())
        return false;
    QStringList found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u"{}")
            found.append(path[i]);
        else if (pattern[i] != path[i])
            return false;
    }
    ids = std::move(found);
    return true;
}

} // namespace

void Router::add(QByteArray method, const QString &pattern, Access access, Handler handler)
{
    m_routes.push_back({std::move(method), segmentsOf(pattern), access, std::move(handler)});
}

Router::Match Router::find(const QByteArray &method, const QString &path) const
{
    const QStringList segments = segmentsOf(path);
    Match match;
    // Fixed segments win over "{}": the first exact route, else the first pattern route.
    for (const bool exactOnly : {true, false}) {
        for (const Route &route : m_routes) {
            if (exactOnly && route.segments.contains(QStringLiteral("{}")))
                continue;
            QStringList ids;
            if (!matches(route.segments, segments, ids))
                continue;
            // HEAD is GET without the body, which the server leaves out.
            const bool head = method == "HEAD" && route.method == "GET";
            if (route.method != method && !head) {
                match.otherMethod = true;
                continue;
            }
            match.handler = &route.handler;
            match.access = route.access;
            match.ids = std::move(ids);
            match.otherMethod = false;
            return match;
        }
    }
    return match;
}

} // namespace brevaro::demo
