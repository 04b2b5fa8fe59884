/*
 * Works out where a journey stands on its story map: the node met now, a point along the current
 * edge, and the polyline walked so far. The constructor indexes the story's nodes, edges,
 * node-to-node links and decisions once, keeping the first entry for each id, and encounter(),
 * position() and trail() read only those maps and the journey. position() moves along the current
 * edge's course by the fraction edgeMeters / meters of its length. trail() joins the courses of
 * the visited edges, the segment starts already passed on the current edge, and position(). The
 * free functions at the end build a throwaway geometry for each single question.
 */
#include "stories/JourneyGeometry.h"

#include <algorithm>
#include <cmath>

namespace brevaro {

namespace {

// The first entry of a list wins, as a lookup by id in list order finds it.
template <class Hash, class Key, class Value>
void insertIfNew(Hash &hash, const Key &key, const Value &value)
{
    // QHash::insert replaces an existing value, so the contains() check keeps the first entry and
    // a later duplicate id is ignored.
    if (!hash.contains(key))
        hash.insert(key, value);
}

} // namespace

namespace {

// Returned by position() when neither the current edge nor the current node yields a point.
const StoryPoint centre{0.5, 0.5};

// The point at distance `d` along a course with the given segment lengths.
StoryPoint pointAlong(const std::vector<StoryPoint> &course, const std::vector<double> &lengths, double d)
{
    // Subtracts each segment length from d until d falls within a segment. The last segment takes
    // any remainder, so rounding in d never runs past the end. Example: lengths {3, 4} and d = 5
    // gives d = 2 on the second segment, u = 0.5, its midpoint.
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const bool last = i + 1 == lengths.size();
        if (d <= lengths[i] || last) {
            // A zero-length segment gives u = 0, its start point, instead of dividing by zero.
            const double u = lengths[i] > 0 ? d / lengths[i] : 0;
            const StoryPoint &a = course[i];
            const StoryPoint &b = course[i + 1];
            return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
        }
        d -= lengths[i];
    }
    // Reached only when lengths is empty; callers pass courses of at least two points.
    return course.front();
}

double total(const std::vector<double> &lengths)
{
    double sum = 0;
    for (double length : lengths)
        sum += length;
    return sum;
}

} // namespace

// Gives one length per consecutive pair, so fewer than two points give an empty list. Example:
// (0,0),(3,4) gives {5}.
std::vector<double> segmentLengths(const std::vector<StoryPoint> &points)
{
    std::vector<double> lengths;
    if (points.size() < 2)
        return lengths;
    lengths.reserve(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        lengths.push_back(std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y));
    return lengths;
}

// The maps hold pointers into journey.story's vectors, which stay valid only while the journey and
// its lists are unchanged.
JourneyGeometry::JourneyGeometry(const StoryJourney &journey)
    : m_journey(journey)
{
    const StoryDefinition &story = journey.story;
    m_nodes.reserve(qsizetype(story.nodes.size()));
    for (const StoryNode &node : story.nodes)
        insertIfNew(m_nodes, node.id, &node);
    m_edges.reserve(qsizetype(story.edges.size()));
    m_links.reserve(qsizetype(story.edges.size()));
    for (const StoryEdge &edge : story.edges) {
        insertIfNew(m_edges, edge.id, &edge);
        // Unlike the id maps, every edge between the same two nodes is kept, in list order, so
        // trail() can pick the one a decision names.
        m_links[{edge.from, edge.to}].push_back(&edge);
    }
    // Without decisions, m_decisions stays empty and trail() takes the first edge of each link.
    if (journey.decisions) {
        m_decisions.reserve(qsizetype(journey.decisions->size()));
        for (const StoryDecision &decision : *journey.decisions)
            insertIfNew(m_decisions, decision.nodeId, decision.edgeId);
    }
}

const StoryNode *JourneyGeometry::node(const QString &id) const
{
    return m_nodes.value(id, nullptr);
}

const StoryEdge *JourneyGeometry::edge(const QString &id) const
{
    return m_edges.value(id, nullptr);
}

std::optional<StoryNode> JourneyGeometry::encounter() const
{
    if (const StoryNode *current = node(m_journey.currentNode))
        return *current;
    return std::nullopt;
}

double JourneyGeometry::progress(const StoryEdge &edge) const
{
    // Edge lengths below 1 metre count as 1, so there is no division by zero or by a negative
    // value. Example: edgeMeters 250 on a 1000 m edge gives 0.25; 1200 is clamped to 1.
    const double meters = edge.meters >= 1 ? edge.meters : 1;
    return std::clamp(m_journey.edgeMeters / meters, 0.0, 1.0);
}

// Adds two, one or no points, skipping end nodes whose id is not found.
void JourneyGeometry::appendNodePositions(const StoryEdge &edge, std::vector<StoryPoint> &into) const
{
    if (const StoryNode *from = node(edge.from))
        into.push_back(from->position);
    if (const StoryNode *to = node(edge.to))
        into.push_back(to->position);
}

std::vector<StoryPoint> JourneyGeometry::polyline(const StoryEdge &edge) const
{
    if (edge.points && edge.points->size() >= 2)
        return *edge.points;
    std::vector<StoryPoint> course;
    appendNodePositions(edge, course);
    return course;
}

StoryPoint JourneyGeometry::position() const
{
    const StoryEdge *current = edge(m_journey.currentEdge);
    if (!current) {
        if (const StoryNode *here = node(m_journey.currentNode))
            return here->position;
        return centre;
    }
    // Unlike polyline(), a single own point counts here.
    std::vector<StoryPoint> course;
    if (current->points && !current->points->empty())
        course = *current->points;
    else
        appendNodePositions(*current, course);
    if (course.empty())
        return centre;
    if (course.size() == 1)
        return course.front();
    const std::vector<double> lengths = segmentLengths(course);
    // Example: course (0,0),(0,3),(4,3) has lengths {3,4} and total 7. Progress 0.5 gives d = 3.5,
    // which is 0.5 into the second segment (u = 0.125), the point (0.5, 3).
    return pointAlong(course, lengths, progress(*current) * total(lengths));
}

std::vector<StoryPoint> JourneyGeometry::trail() const
{
    // The edges walked, found first, so that the points are copied once into a list of the
    // right size.
    std::vector<const StoryEdge *> walked;
    // Starts at 1 for the point from position() appended at the end.
    std::size_t count = 1;
    if (m_journey.visited) {
        const std::vector<QString> &visited = *m_journey.visited;
        walked.reserve(visited.size());
        // Looks at each consecutive pair of visited ids. A pair with no edge between them adds
        // nothing, so the neighbouring courses are joined directly.
        for (std::size_t i = 0; i + 1 < visited.size(); ++i) {
            const auto link = m_links.constFind({visited[i], visited[i + 1]});
            if (link == m_links.cend())
                continue;
            const auto decided = m_decisions.constFind(visited[i]);
            for (const StoryEdge *candidate : *link) {
                // When a decision exists at the start node, only the edge with that id qualifies,
                // and if none matches, the pair adds nothing. Otherwise the first edge in list
                // order is taken.
                if (decided == m_decisions.cend() || candidate->id == *decided) {
                    walked.push_back(candidate);
                    // Uses the same rule as the copy loop below. Node positions may yield fewer
                    // than two points, so count is an upper bound for reserve().
                    count += candidate->points && candidate->points->size() >= 2 ? candidate->points->size() : 2;
                    break;
                }
            }
        }
    }
    const StoryEdge *current = edge(m_journey.currentEdge);
    std::vector<StoryPoint> course;
    if (current) {
        course = polyline(*current);
        // The whole current course is counted, though only the segment starts already passed are
        // appended below.
        count += course.size();
    }

    std::vector<StoryPoint> points;
    points.reserve(count);
    for (const StoryEdge *taken : walked) {
        if (taken->points && taken->points->size() >= 2)
            points.insert(points.end(), taken->points->begin(), taken->points->end());
        else
            appendNodePositions(*taken, points);
    }
    if (current) {
        const std::vector<double> lengths = segmentLengths(course);
        double d = progress(*current) * total(lengths);
        // Appends the start of each segment reached and stops in the segment holding d. Example:
        // lengths {3,4} and d = 3.5 push course[0] and course[1]; position() then ends the trail.
        // A course under two points has no lengths and adds nothing here.
        for (std::size_t j = 0; j < lengths.size(); ++j) {
            points.push_back(course[j]);
            if (d <= lengths[j])
                break;
            d -= lengths[j];
        }
    }
    // position() looks up the current edge again and, unlike polyline(), accepts a single own
    // point.
    points.push_back(position());
    return points;
}

std::optional<StoryNode> journeyEncounter(const StoryJourney &journey)
{
    return JourneyGeometry(journey).encounter();
}

StoryPoint journeyPosition(const StoryJourney &journey)
{
    return JourneyGeometry(journey).position();
}

std::vector<StoryPoint> journeyTrail(const StoryJourney &journey)
{
    return JourneyGeometry(journey).trail();
}

} // namespace brevaro
