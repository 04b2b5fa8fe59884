// Everything the app changes on the demo server is there after the program starts again on the
// same state file, whichever way it ended: quit (SIGTERM) after all the changes, or killed
// (SIGKILL) right after each change was answered, which shows that an answer comes only once the
// change is kept.

#include "demo-server/DemoState.h"

#include "api/APIClientRun.h"
#include "api/RequestBodies.h"
#include "model/BridgeRecords.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>

// Named apart from the other tests of the program, which share its compilation batches.
namespace brevaro::demo::restarts {

using test::awaitTask;

// The one clock value handed to every start through --now, so each run of the program sees the
// same present. The changes that need a time (the meal, the check-in, the busy range, the upload)
// are stamped from it too.
const Timestamp firstStart = *parseIso8601(std::string_view("2026-12-01T08:00:00Z"));
// The password given on the command line of every start. The "Passwort" kind replaces it on the
// server, and signing in falls back to this one when the replacement was not kept.
const QString firstPassword = u"test-passwort"_s;
// The account every sign-in of this test uses, with whichever password the walk holds at that
// moment.
const QString demoEmail = u"demo@brevaro.example"_s;

// The program as scripts/run starts it, on this state file; ready once it printed its address.
class Program
{
public:
    // Starts the server binary named by BREVARO_DEMO_SERVER on port 0, so the system picks a free
    // port at each start. Blocks until the first whole line on standard output gives the address.
    explicit Program(const QString &stateFile)
    {
        // Standard error goes straight to the test's own standard error. Only standard output is
        // buffered here, so its first line is the address line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(BREVARO_DEMO_SERVER),
                        {u"--port"_s, u"0"_s, u"--state-file"_s, stateFile, u"--password"_s, firstPassword, u"--now"_s,
                         formatIso8601(firstStart)});
        // A timeout of -1 waits without limit, here and in every wait of this class.
        m_process.waitForStarted(-1);
        // Waits until a whole line is buffered. The loop also ends when waitForReadyRead returns
        // false because the process ended; then the line read below is empty or partial, and the
        // address check stops the run.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(-1)) {
        }
        // "brevaro-demo-server: http://127.0.0.1:PORT"
        const QByteArray line = m_process.readLine().trimmed();
        // Everything after the first space is taken as the URL. With no space at all, indexOf
        // gives -1 and the whole line is parsed instead.
        m_url = QUrl(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        // QUrl::port() gives -1 when the URL names no port, and port 0 cannot be the one listened
        // on. Either case ends the run with the line that was read.
        if (!m_url.isValid() || m_url.port() <= 0)
            qFatal("the demo server did not start: %s", line.constData());
    }
    // Quits with SIGTERM when the object goes away while the process still runs, so a test that
    // returns early leaves no server behind. After end() this does nothing.
    ~Program() { end(false); }

    // Quit as scripts/run quits it, or killed; returns once the process is gone.
    void end(bool kill)
    {
        // end() may be reached twice for one process, once from restart and once from the
        // destructor; the second call returns here.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // On Unix, QProcess::kill sends SIGKILL and terminate sends SIGTERM, the two endings the
        // test rows compare.
        kill ? m_process.kill() : m_process.terminate();
        // Blocks until the process is gone, so the next start opens the state file only once the
        // old process can no longer write it.
        m_process.waitForFinished(-1);
    }

    // A client on this start's address. Each start has its own port, so clients from an earlier
    // start cannot be reused.
    APIClient client(const QString &token = {}) const
    {
        APIClient client;
        client.baseURL = m_url;
        client.token = token;
        return client;
    }

private:
    // Owns the child process, which end() stops before the object goes.
    QProcess m_process;
    // Read once from the address line; it differs from start to start.
    QUrl m_url;
};

// The walk over every kind of change: the session it is made in, and what a change leaves for its check.
struct Walk
{
    // The signed-in client of the current start. signIn replaces it at every start, so changes and
    // checks always reach the running process with a token it knows.
    APIClient session;
    // Starts as the command-line password and becomes the new one as soon as the "Passwort" change
    // is sent, before the server has answered.
    QString password = firstPassword;
    // Token of the extra sign-in. It counts as kept only if it still authenticates after the
    // restart, which needs sessions to outlast the process.
    QString signedInToken;
    // Token that was signed out. It must still be refused after the restart, so a revoked session
    // may not come back from the state file.
    QString signedOutToken;
    // Id of the challenge the walk joined, chosen at change time because the seeded data decides
    // which challenges are still open.
    QString joinedChallenge;
    // Id of the sleep-audio clip that was classified; the check expects it to be gone from the
    // administration's list.
    QString classifiedClip;
    // Authorisation address from the start in which it was asked for; the check opens it on the
    // port of the last start.
    QString pendingAuthorization;
    // Id of the coach job; the check requires the latest job after the restart to carry the same
    // id.
    QString coachJob;
    // Request id sent with the story choice; the check looks for a stored decision carrying it.
    QString choiceRequest;
    // Id of the journey the walk started, looked up again after the restart.
    QString startedJourney;
    // Queue id acknowledged as written; the check expects it to be absent from the queue.
    QString writtenEntry;
};

// Fetches every journey and returns the one with the id, or a default-constructed one when none
// has it. Callers comparing its status or fields then get false rather than an exception.
StoryJourney journeyOf(const APIClient &session, const QString &id)
{
    const auto journeys = awaitTask(session.fetchArray<StoryJourney>(u"api/v1/story-adventures/journeys"_s));
    const auto found = std::find_if(journeys.begin(), journeys.end(), [&](const StoryJourney &j) { return j.id == id; });
    if (found == journeys.end())
        return {};
    return *found;
}

// Shorthand for std::any_of over a whole vector, used by the checks on fetched lists.
template <class Record, class Test>
bool anyOf(const std::vector<Record> &list, Test test)
{
    return std::any_of(list.begin(), list.end(), test);
}

// The user's browser answering the service's authorisation page.
QByteArray answerAuthorization(const QUrl &page)
{
    // Uses its own network manager rather than an APIClient, since the page is answered the way a
    // browser posts a form, without the account's token.
    QNetworkAccessManager network;
    QNetworkRequest request(page);
    // Redirects are not followed, so the reply is the redirect itself and its Location header,
    // which carries the outcome, can be read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // The page's "request" query item, fully decoded here and percent-encoded again for the form
    // body. It is empty when the page has no such item.
    const QString token = QUrlQuery(page).queryItemValue(u"request"_s, QUrl::FullyDecoded);
    // The reply is owned here and deleted on return, before the network manager declared above it.
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, "decision=allow&request=" + QUrl::toPercentEncoding(token)));
    // A local event loop turns the post into a blocking call for the check that uses it.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that finished before the connection was made would never emit finished again;
    // without this check the loop would run forever.
    if (!reply->isFinished())
        loop.exec();
    // Empty when the answer has no Location header, which makes the caller's check fail.
    return reply->rawHeader("Location");
}

// One kind of change. Its name goes into the lost list, change runs on the start where the change
// is made, and kept runs after the last restart.
struct Kind
{
    // A German label, printed in the failure message.
    const char *name;
    // May throw; held then counts the kind as lost, together with the exception's text.
    std::function<void(Walk &)> change;
    // Whether the server still holds the change.
    std::function<bool(const Walk &)> kept;
};

// Written by the meal change and searched for by its check, so the check finds exactly the entry
// the change added.
const QString meal = u"Linsensuppe vor dem Neustart"_s;
// The check expects the coach answer's summary to contain this very text.
const QString question = u"Wie erhole ich mich nach dem Lauf?"_s;

// Builds the list anew on each call. The lambdas capture nothing and keep their state in the Walk,
// so the list built for the checks matches the one built for the changes. Order counts: the
// sign-in kinds run while the command-line password still holds, and the password change comes
// last.
std::vector<Kind> kinds()
{
    return {
        {"Mahlzeit",
         [](Walk &w) {
             // newEntry stamps the entry at firstStart.
             NutritionEntry entry = NutritionEntry::newEntry(firstStart);
             entry.foodName = meal;
             entry.caloriesKcal = 420;
             awaitTask(w.session.addNutritionEntry(entry));
         },
         [](const Walk &w) {
             // Only the newest 500 entries are read, which must include the one just added.
             return anyOf(awaitTask(w.session.fetchNutrition(500)), [](const NutritionEntry &e) { return e.foodName == meal; });
         }},
        {"Einwilligung", [](Walk &w) { awaitTask(w.session.setConsent(u"ai_coach"_s, u"accepted"_s)); },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchArray<ConsentStatus>(u"api/v1/consents"_s)), [](const ConsentStatus &c) {
                 return c.kind == u"ai_coach" && c.decision == u"accepted"_s;
             });
         }},
        {"Datenweg", [](Walk &w) { awaitTask(w.session.updateRoute({u"body_mass"_s, false, true, true})); },
         [](const Walk &w) {
             // The route is compared whole against the exact values sent, its three flags in the
             // same order.
             return anyOf(awaitTask(w.session.fetchArray<DataRoute>(u"api/v1/routes"_s)),
                          [](const DataRoute &r) { return r == DataRoute{u"body_mass"_s, false, true, true}; });
         }},
        {"Profil",
         [](Walk &w) {
             // The whole profile is read and only the goal changed, so the update sends every
             // other field as the server holds it.
             UserProfile profile = awaitTask(w.session.fetchProfile()).profile;
             profile.goal = u"Halbmarathon unter 1:50"_s;
             awaitTask(w.session.updateProfile(profile));
         },
         [](const Walk &w) { return awaitTask(w.session.fetchProfile()).profile.goal == u"Halbmarathon unter 1:50"; }},
        {"Einstellungen", [](Walk &w) { awaitTask(w.session.updatePreferences({u"dark"_s, true, false})); },
         [](const Walk &w) {
             // Preferences are read back through the community overview, where the server reports
             // them.
             return awaitTask(w.session.fetchCommunity()).preferences == UserPreferences{u"dark"_s, true, false};
         }},
        {"Anmeldung",
         [](Walk &w) {
             // A copy without a token signs in as a new device would, leaving the walk's own
             // session token in place.
             APIClient other = w.session;
             other.token.clear();
             // Kept if this token still authenticates after the restart.
             w.signedInToken = awaitTask(other.loginWithPassword(demoEmail, w.password)).accessToken;
         },
         [](const Walk &w) {
             APIClient other = w.session;
             other.token = w.signedInToken;
             return awaitTask(other.fetchMe()).authenticated;
         }},
        {"Abmelden",
         [](Walk &w) {
             APIClient other = w.session;
             other.token.clear();
             // A second sign-in whose token is signed out below, so the walk's own session stays
             // valid for the kinds that follow.
             other.token = awaitTask(other.loginWithPassword(demoEmail, w.password)).accessToken;
             w.signedOutToken = other.token;
             // After this logout the check expects the token to be refused, on every later start
             // too.
             awaitTask(other.sendWithoutBody(u"auth/logout"_s, "POST"));
         },
         [](const Walk &w) {
             APIClient other = w.session;
             other.token = w.signedOutToken;
             return !awaitTask(other.fetchMe()).authenticated;
         }},
        {"Dienst getrennt", [](Walk &w) { awaitTask(w.session.disconnectConnector(u"garmin"_s)); },
         [](const Walk &w) {
             // After the disconnect, the check expects the connector to be listed with state
             // "ready".
             return anyOf(awaitTask(w.session.fetchArray<ConnectorStatus>(u"api/v1/connectors"_s)),
                          [](const ConnectorStatus &c) { return c.name == u"garmin" && c.state == u"ready"; });
         }},
        // The browser's page outlives the server's restart.
        {"Freigabe begonnen",
         [](Walk &w) { w.pendingAuthorization = awaitTask(w.session.authorizeConnector(u"strava"_s)).authorizationUrl; },
         [](const Walk &w) {
             // On the port of this start, as scripts/run keeps it.
             QUrl page(w.pendingAuthorization);
             // Each start listens on a new port, so the old address is moved to the current one.
             // What must have survived is the pending authorisation behind the request token.
             page.setPort(w.session.baseURL.port());
             // The redirect after allowing must report status=ok, which needs the server to still
             // know the request.
             return answerAuthorization(page).contains("status=ok");
         }},
        {"Freund entfernt", [](Walk &w) { awaitTask(w.session.removeFriend(u"friend-02"_s)); },
         [](const Walk &w) {
             return !anyOf(awaitTask(w.session.fetchCommunity()).friends, [](const Friend &f) { return f.id == u"friend-02"; });
         }},
        {"Challenge beigetreten",
         [](Walk &w) {
             const auto challenges = awaitTask(w.session.fetchCommunity()).challenges;
             const auto open = std::find_if(challenges.begin(), challenges.end(), [](const Challenge &c) { return !c.joined; });
             // Records the first challenge the account has not yet joined.
             w.joinedChallenge = open->id;
             awaitTask(w.session.joinChallenge(w.joinedChallenge));
         },
         [](const Walk &w) {
             // Both the id and the joined flag must match, since the challenge is listed whether
             // or not the join was kept.
             return anyOf(awaitTask(w.session.fetchCommunity()).challenges,
                          [&](const Challenge &c) { return c.id == w.joinedChallenge && c.joined; });
         }},
        {"Gruppe gegründet", [](Walk &w) { awaitTask(w.session.createGroup(u"Lauftreff Neustart"_s)); },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchGroups()).groups,
                          [](const HealthGroup &g) { return g.name == u"Lauftreff Neustart"; });
         }},
        {"Plan angepasst",
         [](Walk &w) {
             const auto plans = awaitTask(w.session.fetchArray<TrainingPlan>(u"api/v1/training-plans"_s));
             // Adjusts the first plan with a reason; the check expects the first week of the first
             // plan to carry that reason in its coach note.
             awaitTask(w.session.adjustTrainingPlan(plans.front().id, u"Das Knie zwickt"_s));
         },
         [](const Walk &w) {
             const auto plans = awaitTask(w.session.fetchArray<TrainingPlan>(u"api/v1/training-plans"_s));
             return plans.front().weeks.front().coachNote.contains(u"Das Knie zwickt");
         }},
        {"Check-in",
         [](Walk &w) {
             const auto plans = awaitTask(w.session.fetchArray<TrainingPlan>(u"api/v1/training-plans"_s));
             // A check-in for week 2, day 7 of the first plan. The check recognises it by the pair
             // of duration 33 and rpe 9.
             TrainingCheckin checkin;
             checkin.planId = plans.front().id;
             checkin.week = 2;
             checkin.day = 7;
             checkin.completedAt = firstStart;
             checkin.durationMin = 33;
             checkin.rpe = 9;
             awaitTask(w.session.addTrainingCheckin(checkin));
         },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchArray<TrainingCheckin>(u"api/v1/training-checkins"_s)),
                          [](const TrainingCheckin &c) { return c.durationMin == 33 && c.rpe == 9; });
         }},
        {"Belegte Zeitfenster",
         [](Walk &w) {
             CalendarBusySyncRequest busy;
             busy.timezone = u"Europe/Berlin"_s;
             busy.rangeStart = firstStart;
             busy.rangeEnd = firstStart + std::chrono::days(14);
             // Three identical intervals from two to three hours after firstStart. The check
             // expects an interval count of 3, so they must come back as three and not merged into
             // one.
             busy.busy = std::vector<CalendarBusyInterval>(3, {firstStart + 2h, firstStart + 3h});
             awaitTask(w.session.uploadCalendarBusy(busy));
         },
         [](const Walk &w) { return awaitTask(w.session.fetchCalendarBusyStatus()).intervalCount == 3; }},
        // Asked and read once: the job is running when the server ends, and goes on after the start.
        {"Coach-Frage",
         [](Walk &w) {
             w.coachJob = awaitTask(w.session.startCoachAnalysis(question)).id;
             // Read once before the server ends, so the job is in progress when the server stops.
             awaitTask(w.session.fetchLatestCoachJob());
         },
         [](const Walk &w) {
             std::optional<CoachJob> job;
             // Up to three reads, stopping as soon as the job reports completed, so the job
             // resumed on the new start has time to finish.
             for (int read = 0; read < 3 && (!job || job->status != u"completed"); ++read)
                 job = awaitTask(w.session.fetchLatestCoachJob());
             const auto answer = awaitTask(w.session.fetchLatestCoachAnalysis());
             // The job must be the same one and completed, and its answer must quote the question.
             return job && job->id == w.coachJob && job->status == u"completed" && answer && answer->summary.contains(question);
         }},
        {"Warnung bestätigt",
         [](Walk &w) { awaitTask(w.session.acknowledgeCoachAlert(u"resting_heart_rate"_s, u"Heute Ruhetag"_s)); },
         [](const Walk &w) {
             // An acknowledged alert for the metric no longer appears among the risk alerts.
             return !anyOf(awaitTask(w.session.fetchCoachRisk()).alerts,
                           [](const CoachAlert &a) { return a.metric == u"resting_heart_rate"; });
         }},
        {"Weg gewählt",
         [](Walk &w) {
             const StoryJourney coast = journeyOf(w.session, u"reise-kueste"_s);
             w.choiceRequest = u"WATCH-CHOICE-1"_s;
             // The choice is sent against the journey's current node and revision, with the first
             // choice offered and the request id that marks it.
             awaitTask(w.session.chooseStoryOption(
                 coast.id, {coast.currentNode, coast.choices->front().id, w.choiceRequest, coast.revision}));
         },
         [](const Walk &w) {
             const StoryJourney coast = journeyOf(w.session, u"reise-kueste"_s);
             // Kept when the revision is above 7 and a decision with the walk's request id is
             // stored.
             return coast.revision > 7 && anyOf(*coast.decisions, [&](const StoryDecision &d) {
                        return d.requestId == w.choiceRequest;
                    });
         }},
        {"Reise beendet", [](Walk &w) { awaitTask(w.session.setStoryTeam(u"reise-kueste"_s, {u"end"_s, {}, false})); },
         [](const Walk &w) { return journeyOf(w.session, u"reise-kueste"_s).status == u"completed"; }},
        {"Reise begonnen",
         [](Walk &w) {
             // Started solo; the check expects it to be active after the restart, with its story
             // of 42 nodes.
             w.startedJourney = awaitTask(w.session.startStoryJourney({u"vulkanring"_s, u"solo"_s, false})).id;
         },
         [](const Walk &w) {
             const StoryJourney started = journeyOf(w.session, w.startedJourney);
             return started.status == u"active" && started.story.nodes.size() == 42;
         }},
        {"Instanz-Einstellungen",
         [](Walk &w) {
             // Read whole and changed in two fields, so the update keeps the other fields as they
             // were.
             AppSettings settings = awaitTask(w.session.fetchAdminSettings()).settings;
             settings.instanceName = u"Brevaro Neustart"_s;
             settings.groupsEnabled = false;
             awaitTask(w.session.updateAdminSettings(settings));
         },
         [](const Walk &w) {
             const AppSettings settings = awaitTask(w.session.fetchAdminSettings()).settings;
             return settings.instanceName == u"Brevaro Neustart" && !settings.groupsEnabled;
         }},
        {"Rolle", [](Walk &w) { awaitTask(w.session.updateUserRole(u"demo-user-02"_s, u"admin"_s)); },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchArray<TorvaneUser>(u"api/v1/admin/users"_s)),
                          [](const TorvaneUser &u) { return u.id == u"demo-user-02" && u.role == u"admin"; });
         }},
        {"Aufnahme eingeordnet",
         [](Walk &w) {
             // The first clip in the administration's list; once classified, the check expects it
             // off that list.
             w.classifiedClip
                 = awaitTask(w.session.fetchArray<SleepAudioEvent>(u"api/v1/admin/sleep-audio/events"_s)).front().id;
             awaitTask(w.session.classifySleepAudioEvent(w.classifiedClip, u"snoring"_s));
         },
         [](const Walk &w) {
             return !anyOf(awaitTask(w.session.fetchArray<SleepAudioEvent>(u"api/v1/admin/sleep-audio/events"_s)),
                           [&](const SleepAudioEvent &e) { return e.id == w.classifiedClip; });
         }},
        {"Globale Challenge",
         [](Walk &w) {
             Challenge challenge;
             challenge.title = u"Silvesterlauf für alle"_s;
             challenge.metric = u"distance_km"_s;
             challenge.target = 10;
             challenge.unit = u"km"_s;
             challenge.startsAt = firstStart;
             challenge.endsAt = firstStart + std::chrono::days(31);
             // Created through the administration; the check looks for it among the community's
             // challenges by title.
             awaitTask(w.session.createAdminChallenge(challenge));
         },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchCommunity()).challenges,
                          [](const Challenge &c) { return c.title == u"Silvesterlauf für alle"; });
         }},
        {"Upload aus Apple Health",
         [](Walk &w) {
             HealthKitImport upload;
             // One weight of 71.5 kg, an hour before firstStart. Its source id is how the check
             // finds it among the body_mass measurements.
             upload.measurements.push_back(
                 {u"body_mass"_s, 71.5, {}, u"kg"_s, firstStart - 1h, firstStart - 1h, u"RESTART-WEIGHT"_s, {}});
             awaitTask(w.session.importHealthKit(upload));
         },
         [](const Walk &w) {
             return anyOf(awaitTask(w.session.fetchArray<Measurement>(u"api/v1/measurements"_s, {{u"metric"_s, u"body_mass"_s}})),
                          [](const Measurement &m) { return m.sourceId == u"RESTART-WEIGHT"; });
         }},
        {"Warteschlange bestätigt",
         [](Walk &w) {
             // The first queue entry, acknowledged as written through the signed-in session. The
             // check reads up to 500 entries and expects it gone.
             w.writtenEntry = awaitTask(w.session.fetchBridgeQueue(1)).front().queueId;
             awaitTask(w.session.postJSON(u"api/v1/bridge/ack"_s, {}, AckRequest{{w.writtenEntry}, true, {}}));
         },
         [](const Walk &w) {
             return !anyOf(awaitTask(w.session.fetchBridgeQueue(500)),
                           [&](const ExportSample &e) { return e.queueId == w.writtenEntry; });
         }},
        // Last: every sign-in after it checks the new password, which takes a while.
        {"Passwort",
         [](Walk &w) {
             // The walk holds the new password before the request is sent, so a sign-in after the
             // restart tries it first and falls back to firstPassword.
             w.password = u"ein-neues-passwort-42"_s;
             awaitTask(w.session.updatePassword(w.password));
         },
         [](const Walk &w) {
             APIClient anonymous = w.session;
             anonymous.token.clear();
             // Kept when a signed-out client gets a token with the new password.
             return !awaitTask(anonymous.loginWithPassword(demoEmail, w.password)).accessToken.isEmpty();
         }},
    };
}

class DemoRestartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The quit row restarts once, after all changes. The kill row also kills the server after
    // every single change.
    void everyChangeSurvivesARestart_data()
    {
        QTest::addColumn<bool>("killAfterEachAnswer");
        QTest::newRow("quit after all changes") << false;
        QTest::newRow("kill -9 right after each answer") << true;
    }

    void everyChangeSurvivesARestart()
    {
        QFETCH(bool, killAfterEachAnswer);
        // The state file lives in a temporary folder that is removed when the test ends.
        QTemporaryDir folder;
        const QString stateFile = folder.filePath(u"demo-server-state.json"_s);
        // Held through a pointer so that restart can put a new process in its place.
        auto program = std::make_unique<Program>(stateFile);
        Walk walk;
        // Signed in anew at every start, so each kind shows on its own whether it was kept (with the
        // first password when the new one was lost).
        const auto signIn = [&] {
            // A fresh client for the current start's address, replacing the session of any earlier
            // start.
            walk.session = program->client();
            // The current password first, then the command-line one. When both are the same, the
            // second try only repeats the first.
            for (const QString &password : {walk.password, firstPassword}) {
                try {
                    // A refused sign-in throws and the next password is tried. If both fail, the
                    // session stays without a token, and every later step that needs one fails and
                    // counts as lost.
                    walk.session.token = awaitTask(walk.session.loginWithPassword(demoEmail, password)).accessToken;
                    return;
                } catch (const std::exception &) {
                }
            }
        };
        const auto restart = [&](bool kill) {
            // The old process is gone before the new one starts on the same state file.
            program->end(kill);
            // Replacing the pointer destroys the old Program, whose destructor finds the process
            // no longer running and does nothing.
            program = std::make_unique<Program>(stateFile);
            signIn();
        };
        QStringList lost;
        // A kind whose step fails counts as lost, with the failure.
        const auto held = [&](const Kind &kind, const std::function<bool()> &step) {
            try {
                if (step())
                    return;
                lost << QString::fromUtf8(kind.name);
            } catch (const std::exception &error) {
                lost << QString::fromUtf8(kind.name) + u" ("_s + QString::fromUtf8(error.what()) + u')';
            }
        };
        signIn();
        for (const Kind &kind : kinds()) {
            held(kind, [&] {
                kind.change(walk);
                // A change counts as done whenever it does not throw.
                return true;
            });
            // In the kill row the server dies the moment a change has been answered, so a change
            // answered but not yet stored would be missing on the next start.
            if (killAfterEachAnswer)
                restart(true);
        }
        // Both rows end with a SIGTERM restart; for the quit row it is the only restart.
        restart(false);
        // Every kind is checked against the last start, including changes made several kills
        // earlier.
        for (const Kind &kind : kinds())
            held(kind, [&] { return kind.kept(walk); });
        // One failure naming every lost kind, with the errors of those that threw.
        QVERIFY2(lost.isEmpty(), qPrintable(u"lost: "_s + lost.join(u", "_s)));
    }
};

} // namespace brevaro::demo::restarts

BREVARO_TEST_GUILESS_MAIN(brevaro::demo::restarts::DemoRestartTest)

#include "tst_demorestart.moc"
