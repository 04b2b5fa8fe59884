#include "ui/AppLocale.h"

namespace brevaro {

QLocale appLocale()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

void useAppLocale()
{
    QLocale::setDefault(appLocale());
}

} // namespace brevaro
