#pragma once

#include "demo-server/DemoReplies.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace brevaro::demo {

// Who may call a route.
enum class Access {
    open,    // anyone
    session, // a valid session token
    bridge,  // a device's bridge token or a valid session token
};

// The caller as the server recognised it from the bearer token and the device headers.
struct Caller
{
    // A session token that is valid now.
    bool signedIn = false;
    bool demoSession = false;
    // The account of the session or of the bridge token; empty when neither is valid.
    QString userId;
    // The app may renew the session with its bridge token: the session token it sent has run
    // out, or it sent none from a device that holds a bridge token.
    bool renewable = false;
    // The device whose bridge token was sent.
    std::optional<QString> bridgeDeviceID;
    // The SHA-256 digest of the bearer token; empty when none was sent.
    QString tokenDigest;
    // X-Brevaro-Device-ID and X-Brevaro-Device-Name (decoded); empty when not sent.
    QString deviceID;
    QString deviceName;
};

struct Call
{
    const HttpRequest &request;
    // The "{}" segments of the route's pattern, decoded, in order.
    QStringList ids;
    Caller caller;
};

using Handler = std::function<HttpReply(const Call &call)>;

// Routes by method and path pattern; "{}" in a pattern matches exactly one segment.
class Router
{
public:
    void add(QByteArray method, const QString &pattern, Access access, Handler handler);

    struct Match
    {
        const Handler *handler = nullptr;
        Access access = Access::open;
        QStringList ids;
        // The path is known under another method.
        bool otherMethod = false;
    };
    Match find(const QByteArray &method, const QString &path) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace brevaro::demo
