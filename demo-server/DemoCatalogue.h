#pragma once

#include "model/MeasurementRecords.h"

#include <QString>

#include <vector>

namespace brevaro::demo {

// One metric of the demo server's catalogue, as the app shows it: a German label, unit and
// explanation.
struct CatalogueEntry
{
    const char *key;
    const char *label;
    const char *unit;
    const char *category;
    // The Apple Health type and unit the bridge knows it by; null where Apple Health has none.
    const char *healthkitIdentifier;
    const char *healthkitUnit;
    bool appleWritable;
    bool withingsWritable;
    const char *description;
};

// Every metric the demo server sends: seeded, uploaded from Apple Health or computed.
const std::vector<CatalogueEntry> &catalogue();

// The entry of `key`, or null for a metric outside the catalogue.
const CatalogueEntry *catalogueEntry(const QString &key);

// The German unit the server stores `metric`'s values in; `fallback` outside the catalogue.
QString metricUnit(const QString &metric, const QString &fallback = {});

std::vector<MetricDefinition> metricDefinitions();
std::vector<DataRoute> metricRoutes();

} // namespace brevaro::demo
