#pragma once

#include <QByteArray>

// The client writes a field such as `sourceID` under "source_id", which the shared codec reads
// back as `sourceId`: for the client that is fine (it only writes these bodies), but the server
// must read them. These rewrite such keys into a spelling that reads back to the field
// ("source_i_d"), at exactly the places where the records hold them. A body that is not JSON
// is returned unchanged, so the codec reports it.
namespace brevaro::demo {

// A HealthKitImport: the keys of each measurement, workout and nutrition entry.
QByteArray readableImport(const QByteArray &body);
// A HealthKitMasterRequest: its own keys.
QByteArray readableMasterRequest(const QByteArray &body);

} // namespace brevaro::demo
