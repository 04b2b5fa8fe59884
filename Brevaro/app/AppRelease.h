#pragma once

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

// The catalog document ("apps/releases.json"); other keys are ignored.
struct AppleAppReleaseCatalog
{
    std::vector<AppleAppRelease> releases;
};
BOOST_DESCRIBE_STRUCT(AppleAppReleaseCatalog, (), (releases))

} // namespace brevaro
