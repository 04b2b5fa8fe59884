#pragma once

#include "model/codec/RecordRules.h"

#include <QString>

#include <boost/describe/class.hpp>

#include <vector>

namespace brevaro {

// One published build in the server's release catalog.
struct AppleAppRelease
{
    QString platform;
    QString bundleID;
    QString version;
    QString build;

    friend bool operator==(const AppleAppRelease &, const AppleAppRelease &) = default;
};
BOOST_DESCRIBE_STRUCT(AppleAppRelease, (), (platform, bundleID, version, build))
} // namespace brevaro

// The catalog spells the identifier "bundle_id".
template <>
struct brevaro::json::RecordRules<brevaro::AppleAppRelease>
{
    static constexpr std::array declaredKeys{DeclaredKey{"bundleID", "bundleId"}};
};

namespace brevaro {

// The catalog document ("apps/releases.json"); other keys are ignored.
struct AppleAppReleaseCatalog
{
    std::vector<AppleAppRelease> releases;
};
BOOST_DESCRIBE_STRUCT(AppleAppReleaseCatalog, (), (releases))

} // namespace brevaro
