#pragma once

#include "ui/AppUpdateSource.h"
#include "model/Timestamp.h"
#include "ui/ComponentRenderer.h"

#include <QObject>
#include <QTimeZone>

#include <vector>

namespace brevaro {

// Every shared component with demo data: empty, with one value and full. The screenshot command
// and the rendering test go through this list; the models live as long as the gallery.
class ComponentGallery : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString name;
        ComponentRendering rendering;
        // Shows nothing by design (a banner without warnings).
        bool blank = false;
    };

    // Demo times are counted back from `now`; day marks fall on midnights of `zone`.
    ComponentGallery(Timestamp now, const QTimeZone &zone, QObject *parent = nullptr);

    const std::vector<Entry> &entries() const { return m_entries; }

private:
    void add(const QString &name, const QString &component, const char *property, const QVariant &value);
    void add(const QString &name, const QString &component, const char *property, QObject *model);

    std::vector<Entry> m_entries;
};

} // namespace brevaro
