/*
 * Formats the story screens' German texts and derives their rules from the story records. The
 * functions share no state apart from two lookup tables built once on first use. Kilometres always
 * use a fixed German locale, while the sport factors follow the app's current default locale. The
 * map paths come from the story's edges: an edge's own points if it has any, else the positions of
 * its two end nodes, found through an id index in which the first node with an id wins.
 */
#include "stories/StoryPresentation.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace brevaro {

namespace {

// The first entry of a list wins, as a lookup by id in list order finds it.
template <class Hash, class Key, class Value>
void keepFirst(Hash &hash, const Key &key, const Value &value)
{
    // A later duplicate id is ignored, so the first node listed keeps the id.
    if (!hash.contains(key))
        hash.insert(key, value);
}

} // namespace

QString storyKilometres(double meters)
{
    // Built once on first call. Without the group separator, 12345678 m becomes "12345,68 km"
    // rather than "12.345,68 km".
    static const QLocale german = [] {
        QLocale locale(QLocale::German, QLocale::Germany);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    return german.toString(meters / 1000.0, 'f', 2) + QStringLiteral(" km");
}

QString storySportLine(const std::map<QString, double> &factors)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("running"), QStringLiteral("Laufen")},
        {QStringLiteral("walking"), QStringLiteral("Gehen")},
        {QStringLiteral("hiking"), QStringLiteral("Wandern")},
        {QStringLiteral("cycling"), QStringLiteral("Radfahren")},
        {QStringLiteral("swimming"), QStringLiteral("Schwimmen")},
        {QStringLiteral("rowing"), QStringLiteral("Rudern")},
        {QStringLiteral("paddle_sports"), QStringLiteral("Paddeln")},
        {QStringLiteral("cross_country_skiing"), QStringLiteral("Langlauf")},
        {QStringLiteral("wheelchair_walking"), QStringLiteral("Rollstuhl")},
        {QStringLiteral("hand_cycling"), QStringLiteral("Handbike")},
    };
    QStringList pieces;
    // std::map keeps its keys in plain string order already.
    for (const auto &[key, factor] : factors) {
        // An unknown key is shown as it stands. The factor uses a fresh default QLocale, so
        // {"cycling": 0.5} gives "Radfahren × 0,5" under a German default locale. The order
        // follows the keys, not the labels.
        pieces << labels.value(key, key) + QStringLiteral(" × ")
                      + QLocale().toString(factor, 'g', QLocale::FloatingPointShortest);
    }
    return pieces.join(QStringLiteral(" · "));
}

QString storyTeamModeLine(const QString &teamMode)
{
    // Only the exact value "together" gives the first text. Any other value, the empty string
    // included, gives the summed-distances text.
    return teamMode == u"together" ? QStringLiteral("Team: alle bleiben zusammen")
                                   : QStringLiteral("Team: Entfernungen werden addiert");
}

bool hasActiveJourney(const std::vector<StoryJourney> &journeys, const QString &kind, const QString &accountID)
{
    return std::any_of(journeys.begin(), journeys.end(), [&](const StoryJourney &journey) {
        // A journey with no member list counts as one the account is not part of.
        if (journey.kind != kind || journey.status != u"active" || !journey.members)
            return false;
        return std::any_of(journey.members->begin(), journey.members->end(), [&](const StoryMember &member) {
            return member.userId == accountID && member.status == u"active";
        });
    });
}

std::vector<std::vector<StoryPoint>> storyMapPaths(const StoryDefinition &story)
{
    QHash<QString, const StoryNode *> nodes;
    // The index holds pointers into story.nodes, so it is valid only while `story` is.
    for (const StoryNode &node : story.nodes)
        keepFirst(nodes, node.id, &node);
    std::vector<std::vector<StoryPoint>> paths;
    for (const StoryEdge &edge : story.edges) {
        std::vector<StoryPoint> course;
        // An edge's own points are used as they are, even a single point. Such a one-point course
        // is dropped below and the node positions are not tried.
        if (edge.points && !edge.points->empty()) {
            course = *edge.points;
        } else {
            // An end id with no node adds nothing, so an edge with one unknown end keeps one point
            // and is dropped.
            for (const QString &end : {edge.from, edge.to}) {
                if (const StoryNode *node = nodes.value(end, nullptr))
                    course.push_back(node->position);
            }
        }
        if (course.size() >= 2)
            paths.push_back(std::move(course));
    }
    return paths;
}

QString storyMapAccessibleName(double travelledMeters)
{
    // For example, 1500 m gives "Reisekarte, 1,50 km zurückgelegt".
    return QStringLiteral("Reisekarte, ") + storyKilometres(travelledMeters) + QStringLiteral(" zurückgelegt");
}

} // namespace brevaro
