#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <QTimeZone>

#include <chrono>
#include <cstdint>
#include <optional>

namespace brevaro::demo {

// How the demo server is started. Every default is what `scripts/run` uses.
struct DemoOptions
{
    // The demo account's sign-in. The password is a setting (command line or environment),
    // never a constant elsewhere in the server.
    QString email = QStringLiteral("demo@brevaro.example");
    QString password = QStringLiteral("brevaro-demo");
    // A second account without the administrator role. Its password is a setting as well and
    // has no default: without one the account cannot sign in.
    QString memberEmail = QStringLiteral("nutzer@brevaro.example");
    QString memberPassword;
    // The instant the demo data are dated from; absent: the clock when the server starts.
    // A fixed instant also freezes the clock that expires sessions.
    std::optional<Timestamp> now;
    // The zone whose days the seeded data follow.
    QString timeZone = QStringLiteral("Europe/Berlin");
    // That zone; UTC when the name is unknown.
    QTimeZone zone() const
    {
        const QTimeZone named(timeZone.toUtf8());
        return named.isValid() ? named : QTimeZone::utc();
    }
    // Same seed, same data.
    std::uint64_t seed = 0x42'72'65'76'61'72'6fULL;
    // How long a session token is accepted before the app must renew it.
    std::chrono::seconds sessionLifetime = std::chrono::hours(24);
    // Where uploads, decisions and sessions are kept across restarts; empty: memory only.
    QString stateFile;
    // The most devices that may hold a bridge token at once.
    int bridgeDeviceLimit = 5;
};

} // namespace brevaro::demo
