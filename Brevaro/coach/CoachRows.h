#pragma once

#include "model/RecordListModel.h"

#include <QString>
#include <boost/describe.hpp>

// The rows the coach screen shows.
namespace brevaro {

// One choice of the trend card's metric menu.
struct CoachTrendOption
{
    QString key;
    // The catalogue's label, else the key in words ("Stress Level").
    QString name;
    bool operator==(const CoachTrendOption &) const = default;
};
BOOST_DESCRIBE_STRUCT(CoachTrendOption, (), (key, name))

// One line of a list card of the analysis; no divider after the last one.
struct CoachListItem
{
    QString text;
    bool divider = false;
    bool operator==(const CoachListItem &) const = default;
};
BOOST_DESCRIBE_STRUCT(CoachListItem, (), (text, divider))

// One visible alert of the analysis, with its confirmation button.
struct CoachAlertCard
{
    // severity:metric:title
    QString id;
    QString title;
    QString glyph;
    // "#aarrggbb": red when urgent, else the warning orange.
    QString color;
    QString why;
    QString nextStep;
    QString observedValue;
    bool operator==(const CoachAlertCard &) const = default;
};
BOOST_DESCRIBE_STRUCT(CoachAlertCard, (), (id, title, glyph, color, why, nextStep, observedValue))

} // namespace brevaro
