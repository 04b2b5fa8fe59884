/*
 * Builds a catalogue of three branching demo stories from fixed themes, seeds two journeys into
 * the caller's StoryState when it holds none, and serves the app's journey actions, pictures,
 * narration and certificates. Every story is a grid of layers with two lanes, each node linked to
 * both nodes of the next layer, and node and edge ids follow one pattern, so walk and seeded can
 * build edge ids directly. DemoStories keeps a pointer into the caller's optional state, so every
 * change lands there, and that object must outlive it. Journeys are stored without their story;
 * withStory attaches the catalogue's copy to every answer.
 */
#include "demo-server/DemoStories.h"

#include "demo-server/DemoReplies.h"
#include "demo-server/DemoSleepSounds.h"
#include "model/TextLiterals.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevaro::demo {

namespace {

// Layer 0 holds the start and layer 20 the endings, so each story has 21 × 2 = 42 nodes and 20 × 4
// = 80 edges.
constexpr int layers = 21;

// Fixed text and colours of one story: places are cycled over the nodes, and paths label an edge
// by the lane it leads to.
struct StoryTheme
{
    const char16_t *id;
    const char16_t *title;
    const char16_t *mission;
    const char16_t *teamMode;
    std::map<QString, double> sportFactors;
    QRgb land;
    QRgb water;
    std::array<const char16_t *, 6> places;
    std::array<const char16_t *, 2> paths;
};

// The order is relied on: the constructor builds m_stories in this order, seeded uses the first
// two, and medium() indexes m_stories with a theme's position.
const std::array<StoryTheme, 3> themes{{
    {u"kuestenpfad", u"Der Küstenpfad",
     u"Folge der Küste von Leuchtturm zu Leuchtturm und finde die verlorene Laterne des alten Wärters.", u"together",
     {{QStringLiteral("running"), 1.0}, {QStringLiteral("walking"), 1.0}, {QStringLiteral("cycling"), 0.5},
      {QStringLiteral("wheelchair_walking"), 1.0}},
     qRgb(0xe9, 0xdc, 0xb5), qRgb(0x7f, 0xb8, 0xd8),
     {u"Leuchtturm", u"Fischerhütte", u"Dünenkamm", u"Muschelbucht", u"Alte Mole", u"Möwenfelsen"},
     {u"Strandweg", u"Klippenpfad"}},
    {u"nebelwald", u"Durch den Nebelwald",
     u"Bringt gemeinsam das Licht der Waldhüterin zurück, bevor der Nebel den letzten Pfad verschluckt.", u"sum",
     {{QStringLiteral("hiking"), 1.2}, {QStringLiteral("running"), 1.0}, {QStringLiteral("swimming"), 4.0}},
     qRgb(0xb9, 0xd3, 0xa8), qRgb(0x6d, 0x9f, 0x8c),
     {u"Moosquelle", u"Eulenbaum", u"Farnlichtung", u"Steinkreis", u"Köhlerhütte", u"Nebelsee"},
     {u"Waldweg", u"Wildpfad"}},
    {u"vulkanring", u"Der Vulkanring", u"Umrunde den schlafenden Vulkan und sammle die sieben Glutsteine.",
     u"together",
     {{QStringLiteral("cycling"), 0.4}, {QStringLiteral("hand_cycling"), 0.5}, {QStringLiteral("rowing"), 2.0}},
     qRgb(0xd9, 0xb8, 0x9c), qRgb(0x8a, 0x6f, 0x63),
     {u"Aschefeld", u"Glutspalte", u"Obsidianhang", u"Dampfquelle", u"Kraterrand", u"Basaltsäulen"},
     {u"Lavastrom", u"Geröllpfad"}},
}};

// Lane 0 becomes 'a' and any other value 'b'; for example story "kuestenpfad", layer 3, lane 1
// gives "kuestenpfad-3-b". Edge ids, walk and seeded build on this same format.
QString nodeID(const QString &story, int layer, int lane)
{
    return QStringLiteral("%1-%2-%3").arg(story).arg(layer).arg(lane == 0 ? u'a' : u'b');
}

StoryPoint nodePosition(int layer, int lane)
{
    const double x = 0.07 + 0.86 * layer / (layers - 1);
    const double sway = 0.08 * std::sin(layer * 0.9);
    return {x, (lane == 0 ? 0.32 : 0.68) + sway};
}

// The drawn course from one node to the next: five points on a gentle curve.
std::vector<StoryPoint> course(StoryPoint from, StoryPoint to, int seed)
{
    std::vector<StoryPoint> points;
    for (int i = 0; i <= 4; ++i) {
        // Since sin(πt) is zero at t = 0 and t = 1, the first and last points are exactly the two
        // node positions; the odd or even seed puts the bulge, at most 0.025 at t = 0.5, on one
        // side or the other.
        const double t = i / 4.0;
        const double bend = 0.025 * std::sin(std::numbers::pi * t) * ((seed % 2) ? 1 : -1);
        points.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t + bend});
    }
    return points;
}

// Nodes are built layer by layer with lane a before lane b, then the edges, then the two rewards.
StoryDefinition makeStory(const StoryTheme &theme)
{
    StoryDefinition story;
    story.id = text(theme.id);
    story.title = text(theme.title);
    story.mission = text(theme.mission);
    story.mapId = story.id + QStringLiteral("-karte");
    story.startNode = nodeID(story.id, 0, 0);
    story.teamMode = text(theme.teamMode);
    story.sportFactors = theme.sportFactors;
    story.status = QStringLiteral("published");
    story.revision = 3;
    for (int layer = 0; layer < layers; ++layer) {
        for (int lane = 0; lane < 2; ++lane) {
            StoryNode node;
            node.id = nodeID(story.id, layer, lane);
            // Places repeat every three layers; for example layer 4, lane 1 takes index 9 % 6 = 3,
            // the fourth place, titled with the layer number 4.
            const QString place = text(theme.places[std::size_t((layer * 2 + lane) % 6)]);
            node.title = layer == 0 ? QStringLiteral("Aufbruch") : place + QStringLiteral(" ") + QString::number(layer);
            node.position = nodePosition(layer, lane);
            node.content.text = layer == layers - 1
                                    ? QStringLiteral("Am Ziel: %1 liegt hinter dir, die Reise ist vollbracht.").arg(place)
                                    : QStringLiteral("Du erreichst %1. Der Wind trägt Stimmen heran, und zwei Wege "
                                                     "führen weiter.").arg(place);
            node.content.imageId = story.id + QStringLiteral("-bild-") + QString::number(layer % 3);
            // Only even layers carry narration, and all of them share the same audio id.
            if (layer % 2 == 0)
                node.content.audioId = story.id + QStringLiteral("-erzaehlung");
            // Both nodes of the last layer are endings, and no edges leave them; moveOn completes
            // a journey when it reaches a node without outgoing edges.
            node.ending = layer == layers - 1;
            story.nodes.push_back(std::move(node));
        }
    }
    // Every node of a layer is joined to both nodes of the next, four edges per pair of layers.
    for (int layer = 0; layer + 1 < layers; ++layer) {
        for (int from = 0; from < 2; ++from) {
            for (int to = 0; to < 2; ++to) {
                StoryEdge edge;
                edge.from = nodeID(story.id, layer, from);
                edge.to = nodeID(story.id, layer + 1, to);
                // Edge id = origin node id + "-w" + origin lane + target lane, for example
                // "nebelwald-2-b-w10" from lane b to lane a; walk and seeded rebuild this string
                // to find an edge.
                edge.id = QStringLiteral("%1-w%2%3").arg(edge.from).arg(from).arg(to);
                edge.label = text(theme.paths[std::size_t(to)]);
                // Lengths run from 800 to 1400 metres in steps of 150; for example layer 2, lane 1
                // to lane 0: (14 + 3 + 0) % 5 = 2 gives 1100 m.
                edge.meters = 800 + 150 * ((layer * 7 + from * 3 + to) % 5);
                edge.points = course(nodePosition(layer, from), nodePosition(layer + 1, to), layer + to);
                story.edges.push_back(std::move(edge));
            }
        }
    }
    // The halfway certificate sits on the lane a node of layer 5 and the badge on the lane a
    // ending; both use the same "-abzeichen" picture.
    StoryReward halfway;
    halfway.id = story.id + QStringLiteral("-halbzeit");
    halfway.nodeId = nodeID(story.id, 5, 0);
    halfway.kind = QStringLiteral("certificate");
    halfway.title = QStringLiteral("Halbzeit-Urkunde");
    halfway.detail = QStringLiteral("Für die erste Etappe von „%1“.").arg(story.title);
    halfway.imageId = story.id + QStringLiteral("-abzeichen");
    StoryReward badge;
    badge.id = story.id + QStringLiteral("-ziel");
    badge.nodeId = nodeID(story.id, layers - 1, 0);
    badge.kind = QStringLiteral("badge");
    badge.title = QStringLiteral("Abzeichen: %1").arg(story.title);
    badge.detail = QStringLiteral("Für das Ende der Reise.");
    badge.imageId = story.id + QStringLiteral("-abzeichen");
    story.rewards = std::vector<StoryReward>{halfway, badge};
    return story;
}

// Copies the edges that leave `node`; the result is empty for an ending or an unknown id.
std::vector<StoryEdge> outgoing(const StoryDefinition &story, const QString &node)
{
    std::vector<StoryEdge> edges;
    for (const StoryEdge &edge : story.edges) {
        if (edge.from == node)
            edges.push_back(edge);
    }
    return edges;
}

// The pointer points into story.edges and stays valid only while that vector is unchanged; nullptr
// when no edge has the id.
const StoryEdge *findEdge(const StoryDefinition &story, const QString &id)
{
    const auto found = std::find_if(story.edges.begin(), story.edges.end(), [&](const StoryEdge &e) { return e.id == id; });
    return found == story.edges.end() ? nullptr : &*found;
}

// Walks the lanes given (0 or 1 per step) from the start, recording visits and decisions.
void walk(StoryJourney &journey, const std::vector<int> &lanes)
{
    // journey.story must already be set, because every edge is looked up in it and dereferenced
    // unchecked; each entry of lanes must be 0 or 1, and there can be at most 20 of them.
    const QString &story = journey.story.id;
    QString at = nodeID(story, 0, 0);
    journey.visited = std::vector<QString>{at};
    // Visits and decisions are reset here, but travelledMeters is added to as it stands.
    journey.decisions = std::vector<StoryDecision>{};
    int from = 0;
    for (std::size_t step = 0; step < lanes.size(); ++step) {
        const QString next = nodeID(story, int(step) + 1, lanes[step]);
        const QString edge = QStringLiteral("%1-w%2%3").arg(at).arg(from).arg(lanes[step]);
        journey.decisions->push_back({at, edge, QStringLiteral("DEMO-%1-%2").arg(journey.id).arg(step)});
        journey.travelledMeters += findEdge(journey.story, edge)->meters;
        journey.visited->push_back(next);
        at = next;
        // The lane just reached becomes the first digit of the next edge id.
        from = lanes[step];
    }
    journey.currentNode = at;
}

StoryMember member(const QString &id, const QString &alias, const QString &status, Timestamp joined, double meters)
{
    return {id, alias, status, joined, 0, meters};
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The map picture: land, a river and every path of the story with its places.
QByteArray mapPicture(const StoryDefinition &story, const StoryTheme &theme)
{
    // Unit coordinates are scaled to 1000 × 700 pixels; the edges are drawn in translucent black,
    // then the nodes as circles of radius 9, endings in red.
    QImage image(1000, 700, QImage::Format_RGB32);
    image.fill(theme.land);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath river;
    river.moveTo(0, 610);
    river.cubicTo(300, 520, 600, 700, 1000, 560);
    painter.setPen(QPen(QColor(theme.water), 38, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(river);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 3));
    for (const StoryEdge &edge : story.edges) {
        QPainterPath path;
        for (std::size_t i = 0; i < edge.points->size(); ++i) {
            const QPointF at((*edge.points)[i].x * 1000, (*edge.points)[i].y * 700);
            // The first point starts the path, and each further one adds a line segment.
            i == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        painter.drawPath(path);
    }
    painter.setPen(QPen(QColor(0x4a, 0x3b, 0x2a), 2));
    for (const StoryNode &node : story.nodes) {
        painter.setBrush(node.ending ? QColor(0xc0, 0x39, 0x2b) : QColor(0xff, 0xf8, 0xe7));
        painter.drawEllipse(QPointF(node.position.x * 1000, node.position.y * 700), 9, 9);
    }
    return png(image);
}

// A small scene: sky, hills and a sun, tinted by the story.
QByteArray scenePicture(const StoryTheme &theme, int variant)
{
    // The variant, 0 to 2, moves the sun 140 px and the hills 30 px to the right; each further
    // hill is drawn darker.
    QImage image(480, 336, QImage::Format_RGB32);
    image.fill(QColor(0xbf, 0xdc, 0xf0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xcf, 0x5a));
    painter.drawEllipse(QPointF(90 + 140 * variant, 80), 36, 36);
    for (int hill = 0; hill < 3; ++hill) {
        painter.setBrush(QColor(theme.land).darker(110 + 25 * hill));
        painter.drawEllipse(QPointF(80 + 170 * hill + 30 * variant, 330), 200, 120 - 20 * hill);
    }
    painter.setBrush(QColor(theme.water));
    painter.drawRect(0, 300, 480, 36);
    return png(image);
}

QByteArray badgePicture(const StoryTheme &theme)
{
    // ARGB32 with a transparent fill, so the corners outside the coin stay see-through.
    QImage image(240, 240, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x6d, 0x1f), 8));
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QPointF(120, 120), 100, 100);
    painter.setBrush(QColor(theme.land));
    painter.drawEllipse(QPointF(120, 120), 55, 55);
    return png(image);
}

QByteArray narration()
{
    // A calm chord that swells and fades over three seconds.
    return demoWaveClip(3.0, [](double t) {
        // The envelope is zero at 0 and 3 s and peaks at 1.5 s; the partials add up to at most 1 +
        // 0.6 + 0.5 = 2.1, so 0.18 keeps the level at most 0.378, inside the range demoWaveClip
        // takes.
        const double envelope = std::sin(std::numbers::pi * t / 3.0);
        const double chord = std::sin(2 * std::numbers::pi * 220 * t) + 0.6 * std::sin(2 * std::numbers::pi * 277.2 * t)
                             + 0.5 * std::sin(2 * std::numbers::pi * 329.6 * t);
        return 0.18 * envelope * chord;
    });
}

// A one-page PDF with the certificate's lines (Helvetica, Latin-1).
QByteArray certificatePdf(const QString &title, const QString &story, const QString &participant)
{
    const auto escaped = [](const QString &line) {
        // Characters that Latin-1 cannot hold do not come through. Backslashes are escaped before
        // the parentheses, or the backslashes added for the parentheses would be doubled.
        QByteArray bytes = line.toLatin1();
        bytes.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        return bytes;
    };
    const QByteArray content = "BT /F1 30 Tf 72 700 Td (" + escaped(title) + ") Tj ET\n"
                               "BT /F1 18 Tf 72 650 Td (" + escaped(story) + ") Tj ET\n"
                               "BT /F1 14 Tf 72 610 Td (" + escaped(QStringLiteral("Verliehen an ") + participant)
                               + ") Tj ET\n";
    // Objects are numbered 1 to 5 by their position here, which is what the "n 0 R" references
    // count on.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before it is written, for the cross-reference table.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free head of the list, then one entry per object; each entry is exactly 20
    // bytes, with the offset padded to 10 digits.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// The catalogue is built first because seeded() reads it; the state is seeded only when the caller
// holds none.
DemoStories::DemoStories(std::optional<StoryState> &state, QString userID, QString alias, Timestamp now)
    : m_userID(std::move(userID))
    , m_alias(std::move(alias))
{
    for (const StoryTheme &theme : themes)
        m_stories.push_back(makeStory(theme));
    if (!state)
        state = seeded(now);
    m_state = &*state;
}

StoryState DemoStories::seeded(Timestamp now) const
{
    using std::chrono::hours;

    StoryJourney solo;
    solo.id = QStringLiteral("reise-kueste");
    solo.storyId = m_stories[0].id;
    solo.kind = QStringLiteral("solo");
    solo.captainId = m_userID;
    solo.status = QStringLiteral("active");
    solo.revision = 7;
    solo.startedAt = now - hours(24 * 12);
    solo.story = m_stories[0];
    walk(solo, {1, 0, 0, 1, 1, 0});
    // The 1500 m are credited but still banked, spent only once a choice puts the journey on an
    // edge; after six steps the journey waits at the lane a node of layer 6.
    solo.creditedMeters = solo.travelledMeters + 1500;
    solo.bankedMeters = 1500;
    solo.members = std::vector<StoryMember>{member(m_userID, m_alias, QStringLiteral("active"),
                                                   solo.startedAt, solo.travelledMeters)};
    solo.choices = outgoing(solo.story, solo.currentNode);

    StoryJourney team;
    team.id = QStringLiteral("reise-nebel");
    team.storyId = m_stories[1].id;
    team.kind = QStringLiteral("team");
    team.captainId = QStringLiteral("demo-fuchs");
    team.status = QStringLiteral("active");
    team.revision = 4;
    team.startedAt = now - hours(24 * 5);
    team.story = m_stories[1];
    walk(team, {0, 1, 1});
    // After lanes 0, 1, 1 the team stands at "nebelwald-3-b", so "-w10" leads on from lane b to
    // lane a: (21 + 3 + 0) % 5 = 4 gives 1400 m, and 60% of it is 840 m already walked.
    const StoryEdge *onTheWay = findEdge(team.story, QStringLiteral("%1-w10").arg(team.currentNode));
    team.currentEdge = onTheWay->id;
    team.edgeMeters = 0.6 * onTheWay->meters;
    team.travelledMeters += team.edgeMeters;
    team.creditedMeters = team.travelledMeters;
    team.shortfallMeters = 250;
    team.members = std::vector<StoryMember>{
        member(QStringLiteral("demo-fuchs"), QStringLiteral("Fuchs"), QStringLiteral("active"), team.startedAt, 2100),
        member(m_userID, m_alias, QStringLiteral("active"), team.startedAt + hours(2), 1650),
        member(QStringLiteral("demo-eule"), QStringLiteral("Eule"), QStringLiteral("active"), team.startedAt + hours(5),
               team.travelledMeters - 3750),
        member(QStringLiteral("demo-dachs"), QStringLiteral("Dachs"), QStringLiteral("left"), team.startedAt, 300),
    };

    StoryEarnedReward certificate;
    certificate.id = QStringLiteral("erfolg-kueste-halbzeit");
    certificate.journeyId = solo.id;
    // The certificate copies the halfway reward of the first story, and the badge copies the
    // finishing badge of the second story under a new title and detail.
    certificate.reward = (*m_stories[0].rewards)[0];
    certificate.earnedAt = now - hours(30);
    certificate.participant = m_alias;
    certificate.storyTitle = m_stories[0].title;
    certificate.contribution = solo.travelledMeters;
    StoryEarnedReward badge;
    badge.id = QStringLiteral("erfolg-nebel-start");
    badge.journeyId = team.id;
    badge.reward = (*m_stories[1].rewards)[1];
    badge.reward.title = QStringLiteral("Nebelläufer");
    badge.reward.detail = QStringLiteral("Für die ersten Kilometer im Team.");
    badge.earnedAt = now - hours(50);
    badge.participant = m_alias;
    badge.storyTitle = m_stories[1].title;
    badge.team = true;
    badge.contribution = 1650;
    solo.rewards = std::vector<StoryEarnedReward>{certificate};
    team.rewards = std::vector<StoryEarnedReward>{badge};

    // Kept without their stories, which the catalogue holds.
    solo.story = {};
    team.story = {};
    // Serial 0 makes the first journey started in the app "reise-neu-1".
    return StoryState{{solo, team}, {certificate, badge}, 0};
}

// Copies, each with its story attached; a journey whose storyId is not in the catalogue makes the
// whole call throw 404.
std::vector<StoryJourney> DemoStories::journeys() const
{
    std::vector<StoryJourney> all;
    for (const StoryJourney &journey : m_state->journeys)
        all.push_back(withStory(journey));
    return all;
}

const StoryDefinition &DemoStories::storyOf(const StoryJourney &journey) const
{
    const auto found = std::find_if(m_stories.begin(), m_stories.end(),
                                    [&](const StoryDefinition &s) { return s.id == journey.storyId; });
    if (found == m_stories.end())
        throw HttpFailure(404, QStringLiteral("Diese Geschichte gibt es nicht."));
    return *found;
}

StoryJourney DemoStories::withStory(StoryJourney journey) const
{
    journey.story = storyOf(journey);
    return journey;
}

// The reference points into m_state->journeys; a later push_back in start() can invalidate it.
StoryJourney &DemoStories::journey(const QString &id)
{
    auto &journeys = m_state->journeys;
    const auto found = std::find_if(journeys.begin(), journeys.end(), [&](const StoryJourney &j) { return j.id == id; });
    if (found == journeys.end())
        throw HttpFailure(404, QStringLiteral("Diese Reise gibt es nicht."));
    return *found;
}

// Spends the reserve along the current edge; arriving at a node opens its forks.
void DemoStories::moveOn(StoryJourney &journey) const
{
    const StoryDefinition &story = storyOf(journey);
    const StoryEdge *edge = findEdge(story, journey.currentEdge);
    if (!edge || journey.bankedMeters <= 0)
        return;
    const double step = std::min(journey.bankedMeters, edge->meters - journey.edgeMeters);
    journey.edgeMeters += step;
    journey.bankedMeters -= step;
    journey.travelledMeters += step;
    if (journey.edgeMeters < edge->meters)
        return;
    journey.currentNode = edge->to;
    journey.currentEdge.clear();
    journey.edgeMeters = 0;
    journey.visited->push_back(edge->to);
    // Arriving opens the forks of the new node; an ending has none, which completes the journey.
    journey.choices = outgoing(story, edge->to);
    if (journey.choices->empty())
        journey.status = QStringLiteral("completed");
}

StoryJourney DemoStories::start(const StoryStartRequest &request, Timestamp now)
{
    const auto story = std::find_if(m_stories.begin(), m_stories.end(),
                                    [&](const StoryDefinition &s) { return s.id == request.storyId; });
    if (story == m_stories.end())
        throw HttpFailure(404, QStringLiteral("Diese Geschichte gibt es nicht."));
    // Besides the story and the kind, a team journey needs the sharing consent, and the user may
    // be an active member of only one active journey of each kind (409).
    if (request.kind != u"solo" && request.kind != u"team")
        throw HttpFailure(400, QStringLiteral("Unbekannte Reiseart."));
    if (request.kind == u"team" && !request.sharingAccepted)
        throw HttpFailure(400, QStringLiteral("Für eine Teamreise muss das Teilen bestätigt sein."));
    for (const StoryJourney &running : m_state->journeys) {
        if (running.kind == request.kind && running.status == u"active" && running.members
            && std::any_of(running.members->begin(), running.members->end(), [&](const StoryMember &m) {
                   return m.userId == m_userID && m.status == u"active";
               }))
            throw HttpFailure(409, QStringLiteral("Du hast bereits eine aktive Reise dieser Art."));
    }
    StoryJourney journey;
    // The serial is counted up before use and kept in the shared state, so ids of new journeys
    // stay unique across restarts that keep the state.
    journey.id = QStringLiteral("reise-neu-%1").arg(++m_state->serial);
    journey.storyId = story->id;
    journey.kind = request.kind;
    journey.captainId = m_userID;
    journey.status = QStringLiteral("active");
    journey.revision = 1;
    journey.startedAt = now;
    journey.currentNode = story->startNode;
    journey.visited = std::vector<QString>{story->startNode};
    journey.decisions = std::vector<StoryDecision>{};
    journey.members = std::vector<StoryMember>{member(m_userID, m_alias, QStringLiteral("active"), now, 0)};
    journey.choices = outgoing(*story, story->startNode);
    journey.rewards = std::vector<StoryEarnedReward>{};
    // A welcome reserve, so that the first choice moves the journey on.
    journey.bankedMeters = 1200;
    journey.creditedMeters = 1200;
    // The stored copy never had a story set; only the returned one gets it.
    m_state->journeys.push_back(journey);
    return withStory(journey);
}

StoryJourney DemoStories::choose(const QString &journeyID, const StoryChoiceRequest &choice)
{
    // Assumes decisions is set, as seeded and started journeys always have it.
    StoryJourney &journey = this->journey(journeyID);
    const auto &decisions = *journey.decisions;
    // A repeated request id returns the journey as it is now, before the status, captain and
    // revision checks, so a retried request never fails.
    if (std::any_of(decisions.begin(), decisions.end(), [&](const StoryDecision &d) { return d.requestId == choice.requestId; }))
        return withStory(journey);
    if (journey.status != u"active")
        throw HttpFailure(409, QStringLiteral("Diese Reise ist beendet."));
    if (journey.captainId != m_userID)
        throw HttpFailure(403, QStringLiteral("Nur die Teamleitung wählt den Weg."));
    // The client's revision must match; each accepted choice counts it up, so a second choice sent
    // with the old revision fails with 409.
    if (choice.nodeId != journey.currentNode || choice.revision != journey.revision)
        throw HttpFailure(409, QStringLiteral("Die Reise hat sich inzwischen geändert. Bitte aktualisieren."));
    const auto &open = *journey.choices;
    if (std::none_of(open.begin(), open.end(), [&](const StoryEdge &e) { return e.id == choice.edgeId; }))
        throw HttpFailure(400, QStringLiteral("Diesen Weg gibt es hier nicht."));
    // The order matters: the decision is recorded, the edge set and the forks closed before the
    // revision goes up and moveOn spends the banked metres.
    journey.decisions->push_back({choice.nodeId, choice.edgeId, choice.requestId});
    journey.currentEdge = choice.edgeId;
    journey.edgeMeters = 0;
    journey.choices = std::vector<StoryEdge>{};
    ++journey.revision;
    moveOn(journey);
    return withStory(journey);
}

void DemoStories::team(const QString &journeyID, const StoryTeamRequest &request, Timestamp now)
{
    StoryJourney &journey = this->journey(journeyID);
    auto &members = *journey.members;
    const auto find = [&](const QString &id) {
        return std::find_if(members.begin(), members.end(), [&](const StoryMember &m) { return m.userId == id; });
    };
    // Accept and leave are open to any user; end, invite and transfer only to the captain.
    const bool captain = journey.captainId == m_userID;
    const auto captainOnly = [&] {
        if (!captain)
            throw HttpFailure(403, QStringLiteral("Das darf nur die Teamleitung."));
    };
    // Accepting adds the user, or reactivates a user who left or was invited.
    if (request.action == u"accept") {
        if (!request.sharingAccepted)
            throw HttpFailure(400, QStringLiteral("Zum Beitreten muss das Teilen bestätigt sein."));
        const auto me = find(m_userID);
        if (me == members.end())
            members.push_back(member(m_userID, m_alias, QStringLiteral("active"), now, 0));
        else
            me->status = QStringLiteral("active");
    } else if (request.action == u"leave") {
        const auto me = find(m_userID);
        if (me != members.end())
            me->status = QStringLiteral("left");
        // Leaving a solo journey completes it, without a completion time.
        if (journey.kind == u"solo")
            journey.status = QStringLiteral("completed");
    } else if (request.action == u"end") {
        captainOnly();
        journey.status = QStringLiteral("completed");
        journey.completedAt = now;
        journey.choices = std::vector<StoryEdge>{};
    } else if (request.action == u"invite") {
        captainOnly();
        // Inviting someone already listed, in any status, changes nothing but the revision.
        if (find(request.userId) == members.end())
            members.push_back(member(request.userId, QStringLiteral("Eingeladen"), QStringLiteral("invited"), now, 0));
    } else if (request.action == u"transfer") {
        captainOnly();
        const auto next = find(request.userId);
        if (next == members.end() || next->status != u"active")
            throw HttpFailure(400, QStringLiteral("Die Leitung geht nur an ein aktives Mitglied."));
        journey.captainId = request.userId;
    } else {
        throw HttpFailure(400, QStringLiteral("Unbekannte Teamaktion."));
    }
    // Every accepted action counts the revision up, even a leave by someone who is not a member,
    // so a pending choice with the old revision is refused.
    ++journey.revision;
}

// The cache is checked first; std::map keeps its elements in place when others are added, so the
// pointers returned stay valid while this object lives. Ids are matched by the "story-" prefix,
// and the rest names the kind.
const DemoStoryMedium *DemoStories::medium(const QString &id)
{
    if (const auto known = m_media.find(id); known != m_media.end())
        return &known->second;
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const StoryTheme &theme = themes[i];
        const QString story = text(theme.id);
        if (!id.startsWith(story + u'-'))
            continue;
        const QString kind = id.mid(story.size() + 1);
        DemoStoryMedium medium;
        medium.info.id = id;
        medium.info.attribution = QStringLiteral("Illustration: Brevaro-Demo");
        if (kind == u"karte") {
            medium.info.name = QStringLiteral("Karte");
            medium.info.mime = QStringLiteral("image/png");
            // m_stories[i] belongs to themes[i] because the constructor builds the catalogue in
            // theme order.
            medium.bytes = mapPicture(m_stories[i], theme);
        } else if (kind == u"abzeichen") {
            medium.info.name = QStringLiteral("Abzeichen");
            medium.info.mime = QStringLiteral("image/png");
            medium.bytes = badgePicture(theme);
        } else if (kind == u"erzaehlung") {
            medium.info.name = QStringLiteral("Erzählung");
            medium.info.mime = QStringLiteral("audio/wav");
            medium.info.attribution.clear();
            medium.info.aiGenerated = true;
            medium.info.transcript = QStringLiteral("Leise Klänge begleiten dich, während du den nächsten Weg wählst.");
            medium.bytes = narration();
        } else if (kind.startsWith(u"bild-") && kind.size() == 6 && kind.back() >= u'0' && kind.back() <= u'2') {
            medium.info.name = QStringLiteral("Szene");
            medium.info.mime = QStringLiteral("image/png");
            medium.info.transcript = QStringLiteral("Hügel unter einer tief stehenden Sonne.");
            medium.bytes = scenePicture(theme, kind.back().digitValue());
        } else {
            // An unknown kind under a known prefix gives nullptr and is not cached.
            return nullptr;
        }
        return &m_media.emplace(id, std::move(medium)).first->second;
    }
    return nullptr;
}

// Only certificates have a PDF; badges and unknown ids give nullopt. The document is built anew on
// each call.
std::optional<QByteArray> DemoStories::certificate(const QString &earnedRewardID) const
{
    const auto &rewards = m_state->rewards;
    const auto earned = std::find_if(rewards.begin(), rewards.end(),
                                     [&](const StoryEarnedReward &r) { return r.id == earnedRewardID; });
    if (earned == rewards.end() || earned->reward.kind != u"certificate")
        return std::nullopt;
    return certificatePdf(earned->reward.title, earned->storyTitle, earned->participant);
}

} // namespace brevaro::demo
