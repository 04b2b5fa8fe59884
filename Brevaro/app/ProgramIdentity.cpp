/*
 * Fills QCoreApplication's organisation, domain and name, and sets the version from the
 * BREVARO_VERSION build macro. Only the program name differs between callers.
 */
#include "app/ProgramIdentity.h"

#include <QCoreApplication>

namespace brevaro {

void identifyProgram(const QString &applicationName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVARO_VERSION));
}

} // namespace brevaro
