#pragma once

#include <QString>
#include <boost/describe.hpp>

#include <vector>

// The rows the watch pages show, each computed in C++ from the snapshot or the story store.
namespace brevaro {

// A metric of the status page, a target of the daily targets page.
struct WatchValueRow
{
    QString id;
    QString glyph;
    QString label;
    QString value;

    friend bool operator==(const WatchValueRow &, const WatchValueRow &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchValueRow, (), (id, glyph, label, value))

struct WatchTrainingRow
{
    QString id;
    QString title;
    // Empty without a start: no date line.
    QString start;
    QString detail;

    friend bool operator==(const WatchTrainingRow &, const WatchTrainingRow &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchTrainingRow, (), (id, title, start, detail))

struct WatchChoiceButton
{
    QString edgeId;
    QString label;

    friend bool operator==(const WatchChoiceButton &, const WatchChoiceButton &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchChoiceButton, (), (edgeId, label))

struct WatchTrailPoint
{
    double x = 0;
    double y = 0;

    friend bool operator==(const WatchTrailPoint &, const WatchTrailPoint &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchTrailPoint, (), (x, y))

// One journey card of the story page.
struct WatchJourneyCard
{
    QString id;
    QString title;
    QString mission;
    // The map picture's file URL when it is present and decodes; else the "Karte laden" button.
    QString mapSource;
    std::vector<WatchTrailPoint> trail;
    double positionX = 0;
    double positionY = 0;
    QString travelled;
    bool hasEncounter = false;
    QString encounterTitle;
    QString encounterText;
    bool showsImageRow = false;
    QString imageSource;
    bool showsNarrationRow = false;
    bool narrationLoaded = false;
    QString narrationButton;
    bool showsVideoHint = false;
    std::vector<WatchChoiceButton> choices;
    bool choicesEnabled = false;
    bool waitsForCaptain = false;

    friend bool operator==(const WatchJourneyCard &, const WatchJourneyCard &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchJourneyCard, (),
                      (id, title, mission, mapSource, trail, positionX, positionY, travelled, hasEncounter,
                       encounterTitle, encounterText, showsImageRow, imageSource, showsNarrationRow,
                       narrationLoaded, narrationButton, showsVideoHint, choices, choicesEnabled, waitsForCaptain))

} // namespace brevaro
