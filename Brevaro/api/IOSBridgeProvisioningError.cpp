#include "api/IOSBridgeProvisioningError.h"

#include <QByteArray>

namespace brevaro {

QString IOSBridgeProvisioningError::description() const
{
    return QStringLiteral("Dein Konto hat bereits zehn aktive Gerätezugänge. Widerrufe im Webprofil unter "
                          "Geräte-Tokens einen nicht mehr verwendeten Zugang und aktualisiere danach die App.");
}

const char *IOSBridgeProvisioningError::what() const noexcept
{
    static const QByteArray text = IOSBridgeProvisioningError(Kind::deviceLimitReached).description().toUtf8();
    return text.constData();
}

} // namespace brevaro
