// Where a journey stands: encounter, position and trail, with every fallback of missing data.
#include "stories/JourneyGeometry.h"
#include "stories/StoryPresentation.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro {

using Points = std::vector<StoryPoint>;

} // namespace brevaro

// Registers the point list as a metatype so QTest data columns can carry it.
Q_DECLARE_METATYPE(brevaro::Points)

namespace brevaro {

namespace {

StoryNode node(const QString &id, double x, double y)
{
    StoryNode n;
    n.id = id;
    n.title = id;
    n.position = {x, y};
    return n;
}

// An edge without points has no course of its own, and geometry then falls back to the positions
// of its end nodes.
StoryEdge edge(const QString &id, const QString &from, const QString &to, double meters,
               std::optional<Points> points = std::nullopt)
{
    StoryEdge e;
    e.id = id;
    e.from = from;
    e.to = to;
    e.meters = meters;
    e.points = std::move(points);
    return e;
}

// Nodes a (0,0), b (1,0), c (1,1); edge "ab" without points, "bc" with its own course.
StoryJourney journey()
{
    StoryJourney j;
    j.story.nodes = {node("a", 0, 0), node("b", 1, 0), node("c", 1, 1)};
    j.story.edges = {edge("ab", "a", "b", 100), edge("bc", "b", "c", 100, Points{{1, 0}, {1, 0.5}, {1, 1}})};
    return j;
}

} // namespace

class TestJourneyGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segmentLengthsOfCourses();
    void positionAndTrail_data();
    void positionAndTrail();
    void unknownEdgeAndNodeFallBackToCentre();
    void visitedPairsFollowTheDecision();
    void singleOwnPointCountsForThePositionOnly();
    void firstNodeWithAnIdWins();
    void mapPathsDrawCoursesOfTwoPointsOrMore();
    void kilometresInGerman_data();
    void kilometresInGerman();
    void sportLineSortedByKey();
};

void TestJourneyGeometry::segmentLengthsOfCourses()
{
    // An empty list or a single point gives no segments.
    QCOMPARE(segmentLengths({}), std::vector<double>{});
    QCOMPARE(segmentLengths({{0, 0}}), std::vector<double>{});
    // (0,0) to (3,4) is 5 units; the repeated point adds a zero-length segment instead of being
    // dropped.
    QCOMPARE(segmentLengths({{0, 0}, {3, 4}, {3, 4}}), (std::vector<double>{5, 0}));
}

void TestJourneyGeometry::positionAndTrail_data()
{
    QTest::addColumn<double>("meters");
    QTest::addColumn<double>("edgeMeters");
    QTest::addColumn<StoryPoint>("position");
    QTest::addColumn<Points>("trail");
    // Course (0,0) (1,0) (1,1): two units long.
    QTest::newRow("three quarters") << 200.0 << 150.0 << StoryPoint{1, 0.5} << Points{{0, 0}, {1, 0}, {1, 0.5}};
    // At zero the trail is the course's first point followed by the position, even though both
    // coincide.
    QTest::newRow("at the start") << 200.0 << 0.0 << StoryPoint{0, 0} << Points{{0, 0}, {0, 0}};
    // Progress beyond the edge length is clamped to the end, and the end point is not listed
    // twice.
    QTest::newRow("past the end") << 200.0 << 900.0 << StoryPoint{1, 1} << Points{{0, 0}, {1, 0}, {1, 1}};
    // Negative progress is clamped to the start in the same way as zero.
    QTest::newRow("negative") << 200.0 << -5.0 << StoryPoint{0, 0} << Points{{0, 0}, {0, 0}};
    // Below one metre the divisor is one: 0.4 of the course.
    QTest::newRow("no length") << 0.0 << 0.4 << StoryPoint{0.8, 0} << Points{{0, 0}, {0.8, 0}};
}

void TestJourneyGeometry::positionAndTrail()
{
    QFETCH(double, meters);
    QFETCH(double, edgeMeters);
    StoryJourney j = journey();
    // Edge "e" carries its own three-point course from a to c and becomes the current edge, so its
    // points are followed rather than the node positions.
    j.story.edges.push_back(edge("e", "a", "c", meters, Points{{0, 0}, {1, 0}, {1, 1}}));
    j.currentEdge = QStringLiteral("e");
    j.edgeMeters = edgeMeters;
    const JourneyGeometry geometry(j);
    QTEST(geometry.position(), "position");
    QTEST(geometry.trail(), "trail");
}

void TestJourneyGeometry::unknownEdgeAndNodeFallBackToCentre()
{
    StoryJourney j = journey();
    j.currentNode = QStringLiteral("nowhere");
    j.currentEdge = QStringLiteral("none");
    j.visited = std::vector<QString>{"a", "b"};
    // When neither the node nor the edge is found, there is no encounter and the map's centre
    // becomes the position.
    QVERIFY(!journeyEncounter(j));
    QCOMPARE(journeyPosition(j), (StoryPoint{0.5, 0.5}));
    // The visited pair a, b still adds ab's end positions, and the trail ends at the centre
    // position.
    QCOMPARE(journeyTrail(j), (Points{{0, 0}, {1, 0}, {0.5, 0.5}}));

    // An edge without points between unknown nodes: the centre, even at a known node.
    j.story.edges.push_back(edge("ghost", "x", "y", 10));
    j.currentEdge = QStringLiteral("ghost");
    j.currentNode = QStringLiteral("b");
    // A current edge that is found decides the position even though node b exists; the encounter
    // still comes from the current node.
    QCOMPARE(journeyPosition(j), (StoryPoint{0.5, 0.5}));
    QCOMPARE(journeyEncounter(j)->id, QStringLiteral("b"));

    // No journey lists at all: still a position and a trail of it.
    StoryJourney bare = journey();
    bare.currentNode = QStringLiteral("c");
    // Without visited nodes the trail holds only the position, here node c at (1,1).
    QCOMPARE(journeyTrail(bare), (Points{{1, 1}}));
}

void TestJourneyGeometry::visitedPairsFollowTheDecision()
{
    StoryJourney j = journey();
    j.visited = std::vector<QString>{"a", "b", "c"};
    j.currentNode = QStringLiteral("c");
    // Node positions for "ab" (listed twice where courses meet), own points for "bc".
    QCOMPARE(journeyTrail(j), (Points{{0, 0}, {1, 0}, {1, 0}, {1, 0.5}, {1, 1}, {1, 1}}));

    // ab2 is inserted after ab, so a lookup by the pair a, b alone still finds ab first.
    j.story.edges.insert(j.story.edges.begin() + 1, edge("ab2", "a", "b", 100, Points{{0, 0}, {0.5, 0.5}, {1, 0}}));
    j.visited = std::vector<QString>{"a", "b"};
    j.currentNode = QStringLiteral("b");
    // With no decisions, the pair a, b takes ab, the first matching edge.
    QCOMPARE(journeyTrail(j), (Points{{0, 0}, {1, 0}, {1, 0}}));
    j.decisions = std::vector<StoryDecision>{{"a", "ab2", "R1"}, {"a", "ab", "R2"}};
    // With two decisions at a, the first one listed, ab2, is used, and its own course replaces the
    // node positions.
    QCOMPARE(journeyTrail(j), (Points{{0, 0}, {0.5, 0.5}, {1, 0}, {1, 0}}));
}

void TestJourneyGeometry::singleOwnPointCountsForThePositionOnly()
{
    StoryJourney j = journey();
    j.story.edges.push_back(edge("one", "a", "c", 100, Points{{0.3, 0.3}}));
    j.currentEdge = QStringLiteral("one");
    j.edgeMeters = 50;
    const JourneyGeometry geometry(j);
    // A single own point is the position whatever the progress.
    QCOMPARE(geometry.position(), (StoryPoint{0.3, 0.3}));
    // For drawing, one point is not a course, so the polyline falls back to the positions of end
    // nodes a and c.
    QCOMPARE(geometry.polyline(j.story.edges.back()), (Points{{0, 0}, {1, 1}}));
    // Half of the node course (0,0)-(1,1): its first point, then the position.
    QCOMPARE(geometry.trail(), (Points{{0, 0}, {0.3, 0.3}}));
}

void TestJourneyGeometry::firstNodeWithAnIdWins()
{
    StoryJourney j = journey();
    // A second node "a" at (9,9) is appended after the first one.
    j.story.nodes.push_back(node("a", 9, 9));
    j.currentNode = QStringLiteral("a");
    QCOMPARE(journeyPosition(j), (StoryPoint{0, 0}));
}

void TestJourneyGeometry::mapPathsDrawCoursesOfTwoPointsOrMore()
{
    StoryDefinition story;
    story.nodes = {node("a", 0.1, 0.2), node("b", 0.5, 0.2)};
    story.edges = {edge("ab", "a", "b", 1), edge("one", "a", "b", 1, Points{{0.3, 0.3}}),
                   edge("lost", "x", "b", 1), edge("own", "x", "y", 1, Points{{0, 0}, {1, 1}})};
    // ab is drawn from its node positions. "one" has a single point and "lost" has an unknown end,
    // so neither is drawn. "own" is drawn from its points even though its nodes are unknown.
    const auto paths = storyMapPaths(story);
    QCOMPARE(paths.size(), std::size_t(2));
    QCOMPARE(paths[0], (Points{{0.1, 0.2}, {0.5, 0.2}}));
    QCOMPARE(paths[1], (Points{{0, 0}, {1, 1}}));
    // 12345 m is 12.345 km, shown with two decimals and a decimal comma.
    QCOMPARE(storyMapAccessibleName(12345), QStringLiteral("Reisekarte, 12,35 km zurückgelegt"));
}

void TestJourneyGeometry::kilometresInGerman_data()
{
    QTest::addColumn<double>("meters");
    QTest::addColumn<QString>("text");
    // 1234.5 m is 1.2345 km, rounded to two decimals.
    QTest::newRow("rounded") << 1234.5 << "1,23 km";
    QTest::newRow("small") << 500.0 << "0,50 km";
    // No thousands separator appears, even above 1000 km.
    QTest::newRow("no grouping") << 1234567.0 << "1234,57 km";
    QTest::newRow("zero") << 0.0 << "0,00 km";
}

void TestJourneyGeometry::kilometresInGerman()
{
    QFETCH(double, meters);
    // The app's locale does not matter: the text is always German.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTEST(storyKilometres(meters), "text");
}

void TestJourneyGeometry::sportLineSortedByKey()
{
    // The previous test left English as the process-wide default locale; this sets German again.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::map<QString, double> factors{{"running", 1}, {"cycling", 0.5}, {"unicycling", 2}};
    // std::map orders its keys ascending (cycling, running, unicycling). The two known sports get
    // German names, the unknown key is printed as it stands, and factors use a decimal comma.
    QCOMPARE(storySportLine(factors), QStringLiteral("Radfahren × 0,5 · Laufen × 1 · unicycling × 2"));
    // No factors give an empty line.
    QCOMPARE(storySportLine({}), QString());
    QCOMPARE(storyTeamModeLine(QStringLiteral("together")), QStringLiteral("Team: alle bleiben zusammen"));
    // Only the exact lowercase value selects the "together" text; the capitalised value gets the
    // other text.
    QCOMPARE(storyTeamModeLine(QStringLiteral("Together")), QStringLiteral("Team: Entfernungen werden addiert"));
}

BREVARO_TEST_GUILESS_MAIN(TestJourneyGeometry)

} // namespace brevaro

#include "tst_journeygeometry.moc"
