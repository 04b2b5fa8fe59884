/*
 * Builds fixed demo content for screenshots: a status snapshot, a story envelope with two
 * journeys, and two media files. applyWatchDemo feeds both documents to the store as one
 * dictionary through the same apply used for connection data. It then writes the media into the
 * scratch folder and registers them with the story store under the ids that the envelope refers
 * to. All timestamps are derived from `now`, so the pages show times relative to the moment of
 * rendering.
 */
#include "screens/WatchDemoData.h"

#include "connection/WatchStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace brevaro {

namespace {

StoryNode node(QString id, QString title, QString text, QString image, QString audio, QString video = {})
{
    // Every demo node sits at (0.5, 0.5) with the last flag false; only the content differs.
    return {std::move(id), std::move(title), {0.5, 0.5}, {std::move(text), std::move(image), std::move(audio), std::move(video)}, false};
}

StoryEdge choice(QString id, QString label)
{
    // Every edge starts at node "n2", the alps encounter, e.g. choice("e-stay", ...) leads from n2
    // to "e-stay-end".
    return {std::move(id), QStringLiteral("n2"), id + QStringLiteral("-end"), std::move(label), 1200,
            std::vector<StoryPoint>{}};
}

QString writeDemoMap(const QString &folder)
{
    // Drawn in memory, so the map page has a real image without any file in the resources.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(QStringLiteral("#dfe8d8")));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(QStringLiteral("#8fb3d9")), 14));
    painter.drawLine(0, 150, 320, 110);
    painter.end();
    const QString file = QDir(folder).filePath(QStringLiteral("demo-map.png"));
    // The path is returned even if saving fails.
    image.save(file, "PNG");
    return file;
}

} // namespace

BrevaroWatchSnapshot demoWatchSnapshot(Timestamp now)
{
    using namespace std::chrono;
    BrevaroWatchSnapshot snapshot;
    snapshot.accountID = QStringLiteral("demo-user");
    snapshot.displayName = QStringLiteral("Demo Nutzerin");
    // Fractions of a second are dropped, e.g. 12.7 s past a minute becomes 12 s.
    snapshot.updatedAt = floor<seconds>(now);
    snapshot.fitnessScore = 78;
    snapshot.fitnessAge = 34;
    snapshot.vo2max = 46.3;
    // The labels and units as the server's catalogue sends them, the longest among them included,
    // so that the pages are drawn with what they really must hold.
    snapshot.metrics = {
        {QStringLiteral("steps"), QStringLiteral("Schritte"), 20079, QStringLiteral("Schritte"), QStringLiteral("figure.walk")},
        {QStringLiteral("sleep_duration"), QStringLiteral("Schlafdauer"), 7.4, QStringLiteral("h"), QStringLiteral("bed.double.fill")},
        {QStringLiteral("resting_heart_rate"), QStringLiteral("Ruhepuls"), 54, QStringLiteral("bpm"), QStringLiteral("heart.fill")},
        {QStringLiteral("body_battery"), QStringLiteral("Body Battery"), 71, QStringLiteral("%"), QStringLiteral("battery.75percent")},
        {QStringLiteral("active_energy"), QStringLiteral("Aktive Energie"), 512, QStringLiteral("kcal"), QStringLiteral("flame.fill")},
        {QStringLiteral("hrv_sdnn"), QStringLiteral("Herzfrequenzvariabilität"), 61, QStringLiteral("ms"), QStringLiteral("waveform.path.ecg")},
        {QStringLiteral("spo2"), QStringLiteral("Sauerstoffsättigung"), 97, QStringLiteral("%"), QStringLiteral("lungs.fill")},
    };
    snapshot.alerts = {{QStringLiteral("high"), QStringLiteral("Ruhepuls erhöht"),
                        QStringLiteral("Heute locker bleiben und früh schlafen gehen.")},
                       {QStringLiteral("medium"), QStringLiteral("Wenig Schlaf"), QStringLiteral("Früher ins Bett.")}};
    // The start of now's day in the clock's day count, plus one day and seven hours: from 15:30 on
    // one day, this gives 07:00 on the next.
    const Timestamp tomorrow = floor<days>(now) + days(1) + hours(7);
    // One session is dated tomorrow, one two days after that, and one has no date at all.
    snapshot.training = {
        {QStringLiteral("Lockerer Dauerlauf"), tomorrow, 45, QStringLiteral("locker")},
        {QStringLiteral("Intervalle 6×400 m"), tomorrow + days(2), 60, QStringLiteral("hart")},
        {QStringLiteral("Mobilität"), std::nullopt, 20, QStringLiteral("leicht")},
    };
    snapshot.calorieTarget = 2149.6;
    snapshot.proteinTarget = 120;
    snapshot.carbTarget = 260;
    snapshot.fatTarget = 0;
    return snapshot;
}

StoryWatchEnvelope demoStoryEnvelope(Timestamp now)
{
    using namespace std::chrono;
    StoryWatchEnvelope envelope;
    envelope.accountId = QStringLiteral("demo-user");
    envelope.updatedAt = floor<seconds>(now);

    StoryWatchEntry alps;
    alps.id = QStringLiteral("journey-alps");
    alps.title = QStringLiteral("Über die Alpen");
    alps.mission = QStringLiteral("Bring die Nachricht rechtzeitig ins Tal.");
    alps.mapId = QStringLiteral("map-alps");
    // The id must be "n2", because every choice below starts there; of its media ids, audio-hut is
    // the one stored in applyWatchDemo.
    alps.encounter = node(QStringLiteral("n2"), QStringLiteral("Die Hütte am Pass"),
                          QStringLiteral("Ein Sturm zieht auf. Der Wirt bietet dir einen Platz am Feuer an."),
                          QStringLiteral("img-hut"), QStringLiteral("audio-hut"), QStringLiteral("video-hut"));
    alps.position = {0.62, 0.41};
    alps.trail = {{0.1, 0.8}, {0.3, 0.6}, {0.5, 0.5}, {0.62, 0.41}};
    alps.travelledMeters = 3250;
    alps.choices = {choice(QStringLiteral("e-stay"), QStringLiteral("In der Hütte bleiben")),
                    choice(QStringLiteral("e-go"), QStringLiteral("Weiter über den Grat"))};
    alps.revision = 7;
    // The first journey may choose and the second shows its one choice without allowing it, so
    // both states get drawn.
    alps.canChoose = true;

    // It has no encounter, trail or distance, so the pages also show a journey that has only a
    // position.
    StoryWatchEntry team;
    team.id = QStringLiteral("journey-coast");
    team.title = QStringLiteral("Die Küstenstaffel");
    team.mission = QStringLiteral("Gemeinsam zum Leuchtturm.");
    team.mapId = QStringLiteral("map-coast");
    team.position = {0.2, 0.3};
    team.choices = {choice(QStringLiteral("e-north"), QStringLiteral("Nordroute"))};
    team.revision = 2;
    team.canChoose = false;

    envelope.journeys = {alps, team};
    return envelope;
}

void applyWatchDemo(WatchStore &store, Timestamp now, const QString &scratchFolder)
{
    // Both documents go in as JSON values in one dictionary, through the same apply that handles
    // data from the connection.
    store.apply({{QStringLiteral("snapshot"), encodeWatchJson(demoWatchSnapshot(now))},
                 {QStringLiteral("story_snapshot"), encodeWatchJson(demoStoryEnvelope(now))}});
    // Created first, since both media files are written into it.
    QDir().mkpath(scratchFolder);
    // The metadata ties the file to the demo account and to the alps journey's mapId.
    store.adventures().storeMedia(writeDemoMap(scratchFolder), {{QStringLiteral("account_id"), QStringLiteral("demo-user")},
                                                                {QStringLiteral("story_media_id"), QStringLiteral("map-alps")}});
    const QString audio = QDir(scratchFolder).filePath(QStringLiteral("demo-audio"));
    QFile file(audio);
    // Writes 4096 zero bytes, so a file with content exists for the audio id; if the file cannot
    // be opened, nothing is written and storeMedia still receives the path.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, '\0'));
    file.close();
    // Matches the audio id of the alps encounter.
    store.adventures().storeMedia(audio, {{QStringLiteral("account_id"), QStringLiteral("demo-user")},
                                          {QStringLiteral("story_media_id"), QStringLiteral("audio-hut")}});
}

} // namespace brevaro
