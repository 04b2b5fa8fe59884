/*
 * Tests how the story records map to JSON: decoding journeys, catalogs, stories, earned rewards
 * and media info, and encoding requests to the server and records to the watch. The fixtures nest
 * byte strings: node, both edges and reward go into story, and story and earned go into the
 * journeys. A change to an inner string therefore reaches every row that uses it. bareJourney
 * holds only the fields a journey needs, and journey adds the optional lists to it.
 * sportFactorKeysVerbatim checks that map keys pass through decode and encode unchanged.
 */
#include "RecordTables.h"

#include "model/StoryRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// video_id is an empty string, not absent; the watch row below expects it back as "".
const QByteArray node =
    R"({"id":"a","title":"Hafen","position":{"x":0.1,"y":0.2},"content":{"text":"Es war einmal","image_id":"img-a",
        "audio_id":"aud-a","video_id":""},"ending":false})";
const QByteArray edge =
    R"({"id":"e1","from":"a","to":"b","label":"Zum Leuchtturm","meters":1500,"points":[{"x":0.1,"y":0.2},{"x":0.4,"y":0.5}]})";
// Unlike edge, this edge has no points key; it serves both as a story edge and as a journey
// choice.
const QByteArray bareEdge = R"({"id":"e2","from":"a","to":"c","label":"Durch den Wald","meters":2000})";
const QByteArray reward =
    R"({"id":"r1","node_id":"b","kind":"certificate","title":"Urkunde","detail":"d","image_id":"img-r"})";
// The sport_factors keys are written in mixed styles, so sportFactorKeysVerbatim can tell whether
// any key style was applied to them.
const QByteArray story =
    R"({"id":"s1","title":"Die Küste","mission":"Finde den Schatz","map_id":"map-1","start_node":"a",
        "team_mode":"together","sport_factors":{"running":1,"wheelchair_walking":1.2,"Ski_MTB":0.5},
        "nodes":[)" + node + R"(],"edges":[)" + edge + "," + bareEdge + R"(],"rewards":[)" + reward + R"(],
        "status":"published","revision":3})";
const QByteArray earned =
    R"({"id":"w1","journey_id":"j1","reward":)" + reward + R"(,"earned_at":"2024-05-03T10:00:00Z",
        "participant":"Fuchs","story_title":"Die Küste","team":true,"contribution":2500.5})";
const QByteArray bareJourney =
    R"({"id":"j1","story_id":"s1","kind":"team","captain_id":"u1","status":"active","revision":7,
        "started_at":"2024-05-01T06:30:00Z","credited_meters":4000,"travelled_meters":3500,"banked_meters":500,
        "shortfall_meters":0,"current_node":"a","current_edge":"e1","edge_meters":200,"story":)" + story + "}";
// chopped(1) drops bareJourney's outer closing brace, so the optional fields land inside the
// journey object after story and the appended text closes it again.
const QByteArray journey = QByteArray(bareJourney).chopped(1)
    + R"(,"completed_at":"2024-05-04T06:30:00Z","visited":["a"],"decisions":[{"node_id":"a","edge_id":"e1",
        "request_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}],"members":[{"user_id":"u1","alias":"Fuchs",
        "status":"active","joined_at":"2024-05-01T06:30:00Z","baseline":100,"contribution":2500.5}],
        "choices":[)" + bareEdge + R"(],"rewards":[)" + earned + "]}";

} // namespace

class TestStoryRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void encode_data();
    void encode() { checkWriteRow(); }
    void sportFactorKeysVerbatim();
};

void TestStoryRecords::decode_data()
{
    addReadColumns();
    const RecordReader journeys = readerOf<std::vector<StoryJourney>>();

    QTest::newRow("journey, every field") << journeys << "[" + journey + "]" << QByteArray() << "";
    // A journey without completed_at, visited, decisions, members, choices and rewards still
    // decodes.
    QTest::newRow("journey without its optional lists") << journeys << "[" + bareJourney + "]" << QByteArray() << "";
    // The replace cuts the story key and its object, and the whole list fails at the first
    // journey.
    QTest::newRow("journey without story")
        << journeys << "[" + QByteArray(bareJourney).replace(R"(,"story":)" + story, "") + "]" << QByteArray()
        << "Feld Index 0.story fehlt";
    // replace("}") swaps every closing brace, and bareEdge has exactly one, so the empty points
    // list goes in just before its end.
    QTest::newRow("edge with an empty point list keeps it")
        << readerOf<StoryEdge>() << QByteArray(bareEdge).replace("}", R"(,"points":[]})") << QByteArray() << "";
    QTest::newRow("catalog") << readerOf<StoryCatalog>() << R"({"enabled":true,"stories":[)" + story + "]}"
                             << QByteArray() << "";
    // A null stories list fails, while a null rewards list in a story below is accepted.
    QTest::newRow("catalog with stories null") << readerOf<StoryCatalog>() << R"({"enabled":true,"stories":null})"_ba
                                               << QByteArray() << "Wert stories fehlt";
    // The third column is the story with the rewards key and its comma removed, so the null list
    // is set against an absent one.
    QTest::newRow("story with rewards null")
        << readerOf<StoryDefinition>() << QByteArray(story).replace(R"("rewards":[)" + reward + "]", R"("rewards":null)")
        << QByteArray(story).replace(R"("rewards":[)" + reward + "],", "") << "";
    QTest::newRow("earned reward list") << readerOf<std::vector<StoryEarnedReward>>() << "[" + earned + "]"
                                        << QByteArray() << "";
    QTest::newRow("media info")
        << readerOf<StoryMediaInfo>()
        << R"({"id":"aud-a","name":"Erzählung","mime":"audio/mpeg","attribution":"","transcript":"Es war einmal",
              "ai_generated":true})"_ba
        << QByteArray() << "";
}

void TestStoryRecords::encode_data()
{
    addWriteColumns();

    // The same choice is written twice below, once with server keys and once with declared names,
    // so only the key style differs.
    const StoryChoiceRequest choice{"a", "e1", "6F9619FF-8B86-D011-B42D-00C04FC964FF", 7};
    // The aggregate fields follow the order of the expected keys: story id, kind, then sharing
    // acceptance.
    QTest::newRow("start request") << writerOf(StoryStartRequest{"s1", "team", true})
                                   << R"({"story_id":"s1","kind":"team","sharing_accepted":true})"_ba;
    QTest::newRow("team request") << writerOf(StoryTeamRequest{"transfer", "u2", false})
                                  << R"({"action":"transfer","user_id":"u2","sharing_accepted":false})"_ba;
    QTest::newRow("choice to the server")
        << writerOf(choice)
        << R"({"node_id":"a","edge_id":"e1","request_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","revision":7})"_ba;
    // The watch exchange keeps the field names as keys, also inside nested records.
    QTest::newRow("choice to the watch")
        << writerOf(choice, json::KeyStyle::asDeclared)
        << R"({"nodeId":"a","edgeId":"e1","requestId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","revision":7})"_ba;
    // The node is decoded from its snake_case form and written back with declared names, which is
    // the path from the server's form to the watch's form.
    QTest::newRow("node to the watch")
        << writerOf(json::decode<StoryNode>(node), json::KeyStyle::asDeclared)
        << R"({"id":"a","title":"Hafen","position":{"x":0.1,"y":0.2},"content":{"text":"Es war einmal",
              "imageId":"img-a","audioId":"aud-a","videoId":""},"ending":false})"_ba;
}

// The factor keys must come out of decoding exactly as written and go back into JSON the same way,
// even "Ski_MTB" with its capitals and underscore.
void TestStoryRecords::sportFactorKeysVerbatim()
{
    const StoryDefinition decoded = json::decode<StoryDefinition>(story);
    QCOMPARE(decoded.sportFactors, (std::map<QString, double>{{"running", 1}, {"wheelchair_walking", 1.2}, {"Ski_MTB", 0.5}}));
    QVERIFY(json::encode(decoded).contains(R"("Ski_MTB":0.5)"));
}

BREVARO_TEST_APPLESS_MAIN(TestStoryRecords)

} // namespace brevaro::test

#include "tst_storyrecords.moc"
