#pragma once

#include "model/StoryRecords.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Where a journey stands on its story map: the encounter, the position and the trail. Pure
// functions of the journey value. The lookups take the first node, edge or decision in list order
// with the wanted id; the index below builds those maps once per journey value, so a trail is
// linear in the journey's size.
namespace brevaro {

std::vector<double> segmentLengths(const std::vector<StoryPoint> &points);

class JourneyGeometry
{
public:
    // Keeps a reference: the journey must outlive the geometry.
    explicit JourneyGeometry(const StoryJourney &journey);

    // The node whose content the traveller meets now.
    std::optional<StoryNode> encounter() const;
    StoryPoint position() const;
    // The route taken so far, ending at position().
    std::vector<StoryPoint> trail() const;
    // The drawn course of one edge as the trail uses it: its own points from two on, else the
    // positions of its end nodes (two, one or none).
    std::vector<StoryPoint> polyline(const StoryEdge &edge) const;

    const StoryNode *node(const QString &id) const;
    const StoryEdge *edge(const QString &id) const;

private:
    double progress(const StoryEdge &edge) const;
    void appendNodePositions(const StoryEdge &edge, std::vector<StoryPoint> &into) const;

    const StoryJourney &m_journey;
    QHash<QString, const StoryNode *> m_nodes;
    QHash<QString, const StoryEdge *> m_edges;
    // The edges from one node to another, in list order.
    QHash<std::pair<QString, QString>, std::vector<const StoryEdge *>> m_links;
    // The first decision taken at a node.
    QHash<QString, QString> m_decisions;
};

// One-shot forms for a single question about a journey.
std::optional<StoryNode> journeyEncounter(const StoryJourney &journey);
StoryPoint journeyPosition(const StoryJourney &journey);
std::vector<StoryPoint> journeyTrail(const StoryJourney &journey);

} // namespace brevaro
