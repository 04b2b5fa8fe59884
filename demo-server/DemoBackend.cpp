/*
 * Answers the demo server's HTTP requests. The constructor loads the saved state, opens the upload
 * store, seeds nutrition and community data and registers every route group against this backend.
 * handle passes each request to answer, which finds the route, identifies the caller from a bearer
 * token or device header, checks the route's access level and runs the handler. A handler that
 * calls changed() sets m_unsaved, and handle then writes the state file before the reply leaves.
 * Sessions and bridge devices are matched by the SHA-256 digest of their token, and passwords set
 * in the app are kept as salted PBKDF2 digests in the state.
 */
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoCommunity.h"
#include "demo-server/DemoNutrition.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

namespace brevaro::demo {

namespace {

// Truncated to whole seconds: an instant at 12:00:00.750 becomes 12:00:00.
Timestamp systemNowInSeconds()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Each byte is drawn separately from the system generator; bounded(256) gives 0 to 255, and a
// count of zero yields an empty array.
QByteArray randomBytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(QRandomGenerator::system()->bounded(256)));
    return bytes;
}

// Only the exact, case-sensitive prefix "Bearer " counts; mid(7) skips its seven characters and
// trimmed() drops surrounding blanks. A missing header or another scheme yields an empty token,
// which identify treats as no token at all.
QByteArray bearerToken(const HttpRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return {};
    return authorization.mid(7).trimmed();
}

} // namespace

// The initialisers depend on the member declaration order: m_startedAt reads m_options and
// m_dataset reads both, which works because the header declares them in that order.
DemoBackend::DemoBackend(DemoOptions options)
    : m_options(std::move(options))
    , m_startedAt(m_options.now.value_or(systemNowInSeconds()))
    , m_dataset(makeDemoDataset(m_options, m_startedAt))
{
    m_seededNutrition = seededNutritionEntries(m_dataset.now, m_options.zone(), m_options.seed);
    // Without a state file nothing is loaded, m_state keeps its defaults and the upload store gets
    // an empty path.
    if (m_options.stateFile.isEmpty()) {
        m_uploads = std::make_unique<UploadStore>(QString());
    } else {
        // Uploads still found in the state file are moved into the store beside it; takeOver
        // writes the state file again afterwards.
        LoadedState loaded = loadDemoState(m_options.stateFile);
        m_state = std::move(loaded.state);
        m_uploads = std::make_unique<UploadStore>(uploadStorePath(m_options.stateFile));
        if (!loaded.uploads.empty())
            takeOver(loaded.uploads);
    }
    // Built only after m_uploads exists, since it is given the store.
    m_measurements = std::make_unique<DemoMeasurements>(m_dataset.measurements, *m_uploads);
    // The community, the training, the coach, the stories and the administration are seeded at the
    // first start and kept from then on.
    const bool seeds = !m_state.community || !m_state.training || !m_state.coach || !m_state.stories
                       || !m_state.administration;
    // Both hooks call back into this backend, so the community reads the same clock as now(),
    // including one set later through setClock, and its changes mark the state unsaved.
    DemoCommunity::Hooks communityHooks{[this] { return now(); }, [this] { changed(); }};
    m_community = std::make_unique<DemoCommunity>(m_state.community, std::move(communityHooks), m_dataset.user.id,
                                                  m_dataset.user.displayName, m_dataset.profile.fitnessAlias);
    addAccountRoutes(m_router, *this);
    addHealthRoutes(m_router, *this);
    addConnectorRoutes(m_router, *this);
    addBridgeRoutes(m_router, *this);
    addSleepAudioRoutes(m_router, *this);
    addCoachRoutes(m_router, *this);
    addTrainingRoutes(m_router, *this);
    addStoryRoutes(m_router, *this);
    addAdminRoutes(m_router, *this);
    addCommunityRoutes(m_router, *this);
    addNutritionRoutes(m_router, *this);
    addReleaseRoutes(m_router);
    addWebPageRoutes(m_router);
    // Kept at once, so the seeded dates stay those of this start.
    if (seeds)
        saveState();
}

DemoBackend::~DemoBackend() = default;

// The uploaded foods are converted again only when the store's revision differs from the one last
// seen; the optional starts empty, so the first call always converts. Seeded entries were made
// once in the constructor.
NutritionEntries DemoBackend::nutritionEntries() const
{
    if (m_uploadedNutritionRevision != m_uploads->nutritionRevision()) {
        m_uploadedNutrition = uploadedNutritionEntries(m_uploads->nutrition());
        m_uploadedNutritionRevision = m_uploads->nutritionRevision();
    }
    return allNutritionEntries(m_state, m_uploadedNutrition, m_seededNutrition);
}

// A clock set by setClock wins over a fixed now in the options, which wins over the system clock.
Timestamp DemoBackend::now() const
{
    if (m_clock)
        return m_clock();
    return m_options.now.value_or(systemNowInSeconds());
}

// With no state file there is nothing to write and the call counts as success. On failure
// m_unsaved stays true, so the next handled request tries the write again.
bool DemoBackend::saveState()
{
    if (!m_options.stateFile.isEmpty()) {
        try {
            saveDemoState(m_state, m_options.stateFile);
        } catch (const std::exception &error) {
            qWarning("brevaro-demo-server: %s", error.what());
            return false;
        }
    }
    m_unsaved = false;
    return true;
}

// The reply is built first and then replaced by a 500 when the change behind it cannot be written;
// the route's own reply is dropped in that case.
HttpReply DemoBackend::handle(const HttpRequest &request)
{
    HttpReply reply = answer(request);
    // A change the state file does not hold is not reported as done; the next write takes it along.
    if (m_unsaved && !saveState())
        return HttpReply::error(500, QStringLiteral("Der Demo-Server konnte die Änderung nicht speichern."));
    return reply;
}

HttpReply DemoBackend::answer(const HttpRequest &request)
{
    if (requestArrived)
        requestArrived(request);
    // A path known only under other methods gets 405; an unknown path gets 404, with its
    // percent-encoding undone for the message.
    const Router::Match match = m_router.find(request.method, request.path);
    if (!match.handler) {
        if (match.otherMethod)
            return HttpReply::error(405, QStringLiteral("Methode %1 ist hier nicht erlaubt.").arg(QString::fromLatin1(request.method)));
        return HttpReply::error(404, QStringLiteral("Nicht gefunden: %1").arg(QUrl::fromPercentEncoding(request.path.toUtf8())));
    }
    const Call call{request, match.ids, identify(request)};
    // Open routes admit anyone, every route admits a signed-in session, and bridge routes also
    // admit a token that matches a registered bridge device.
    const bool allowed = match.access == Access::open || call.caller.signedIn
                         || (match.access == Access::bridge && call.caller.bridgeDeviceID);
    if (!allowed) {
        // A renewable caller holds an expired session or a known bridge device ID; the extra
        // header tells the app to refresh rather than sign in again.
        if (call.caller.renewable) {
            return HttpReply::error(401, QStringLiteral("Die Sitzung ist abgelaufen."))
                .withHeader("X-Brevaro-Session-Refresh", "required");
        }
        return HttpReply::error(401, QStringLiteral("Nicht angemeldet."));
    }
    // HttpFailure carries the reply a handler chose to send; any other std::exception is logged
    // with method and path and answered with a generic 500.
    try {
        return (*match.handler)(call);
    } catch (const HttpFailure &failure) {
        return failure.reply();
    } catch (const std::exception &error) {
        qWarning("brevaro-demo-server: %s %s failed: %s", request.method.constData(), qPrintable(request.path), error.what());
        return HttpReply::error(500, QStringLiteral("Interner Fehler des Demo-Servers."));
    }
}

// Without a token a caller is never signed in; it is renewable only when its device ID names a
// known bridge device.
Caller DemoBackend::identify(const HttpRequest &request)
{
    Caller caller;
    caller.deviceID = QString::fromUtf8(request.header("X-Brevaro-Device-ID"));
    caller.deviceName = QUrl::fromPercentEncoding(request.header("X-Brevaro-Device-Name"));
    const QByteArray token = bearerToken(request);
    if (token.isEmpty()) {
        caller.renewable = !caller.deviceID.isEmpty() && m_state.bridgeDevices.contains(caller.deviceID);
        return caller;
    }
    // Sessions and devices are looked up by the token's digest, never by the token's own text.
    const QString digest = digestOf(QString::fromLatin1(token));
    caller.tokenDigest = digest;
    if (const auto session = m_state.sessions.find(digest); session != m_state.sessions.end()) {
        // An expiresAt equal to now already counts as expired. An expired session is renewable; a
        // signed-in one without a stored user id belongs to the demo account.
        caller.signedIn = session->second.expiresAt > now();
        caller.renewable = !caller.signedIn;
        caller.demoSession = session->second.demo;
        if (caller.signedIn)
            caller.userId = session->second.userId.value_or(m_dataset.user.id);
    }
    // A bridge device matches when its stored digest equals this token's; a match records
    // lastSeenAt and supplies a user id only when the session gave none. With several matches the
    // last one becomes bridgeDeviceID.
    for (auto &[deviceID, device] : m_state.bridgeDevices) {
        if (device.tokenDigest == digest) {
            caller.bridgeDeviceID = deviceID;
            device.lastSeenAt = now();
            if (caller.userId.isEmpty())
                caller.userId = device.userId.value_or(m_dataset.user.id);
        }
    }
    return caller;
}

// Metadata and tracks are taken out of each record through std::exchange and handed to the store
// as encoded JSON text, so the records themselves carry neither.
void DemoBackend::takeOver(const StateFileUploads &uploads)
{
    qInfo("brevaro-demo-server: moving %zu uploaded values from %s into %s", uploads.measurements.size(),
          qPrintable(m_options.stateFile), qPrintable(uploadStorePath(m_options.stateFile)));
    std::vector<UploadedMeasurement> measurements;
    measurements.reserve(uploads.measurements.size());
    for (const auto &[key, measurement] : uploads.measurements) {
        UploadedMeasurement &upload = measurements.emplace_back(UploadedMeasurement{key, measurement, {}});
        if (const std::optional<JSONObject> metadata = std::exchange(upload.value.metadata, std::nullopt))
            upload.metadata = json::encode(*metadata);
    }
    // Their tracks as the state file had them, in the answer's JSON.
    std::vector<UploadedWorkout> workouts;
    for (const auto &[key, workout] : uploads.workouts) {
        UploadedWorkout &upload = workouts.emplace_back(UploadedWorkout{key, workout, {}});
        if (const auto track = std::exchange(upload.workout.track, std::nullopt))
            upload.track = json::encode(*track);
    }
    m_uploads->add(std::move(measurements), workouts, {uploads.nutrition.begin(), uploads.nutrition.end()});
    // Only once the database holds them; should this fail, the next start moves them again.
    saveDemoState(m_state, m_options.stateFile);
}

// Seeded workouts come first and uploads follow; stable_sort keeps that order among equal start
// times, so a seeded and an uploaded workout starting together list the seeded one first.
std::vector<Workout> DemoBackend::workouts() const
{
    std::vector<Workout> all = m_dataset.workouts;
    std::vector<Workout> uploaded = m_uploads->workouts();
    std::move(uploaded.begin(), uploaded.end(), std::back_inserter(all));
    std::stable_sort(all.begin(), all.end(), [](const Workout &a, const Workout &b) { return a.startAt > b.startAt; });
    return all;
}

// A seeded id shadows an uploaded workout with the same id.
std::optional<Workout> DemoBackend::workout(const QString &id) const
{
    const auto seeded = std::find_if(m_dataset.workouts.begin(), m_dataset.workouts.end(),
                                     [&](const Workout &workout) { return workout.id == id; });
    if (seeded != m_dataset.workouts.end())
        return *seeded;
    return m_uploads->workout(id);
}

namespace {

// Keeps the entries whose id field, chosen by the member pointer, is not acknowledged, in their
// original order; repeated acknowledgements do no harm, and an empty list returns every entry.
template <class Entry>
std::vector<Entry> unacknowledged(const std::vector<Entry> &entries, const std::vector<QString> &acknowledged,
                                  QString Entry::*id)
{
    const std::set<QString> done(acknowledged.begin(), acknowledged.end());
    std::vector<Entry> pending;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(pending),
                 [&](const Entry &entry) { return !done.contains(entry.*id); });
    return pending;
}

} // namespace

std::vector<ExportSample> DemoBackend::pendingQueue() const
{
    return unacknowledged(m_dataset.queue, m_state.acknowledgedQueueIDs, &ExportSample::queueId);
}

std::vector<HealthKitDeletion> DemoBackend::pendingDeletions() const
{
    return unacknowledged(m_dataset.deletions, m_state.acknowledgedDeletionIDs, &HealthKitDeletion::id);
}

// Decisions stored in the state are keyed by kind and overlay the seeded ones; a stored kind that
// is not seeded does not appear.
std::vector<ConsentStatus> DemoBackend::consents() const
{
    std::vector<ConsentStatus> list = m_dataset.consents;
    for (ConsentStatus &consent : list) {
        if (const auto choice = m_state.consents.find(consent.kind); choice != m_state.consents.end()) {
            consent.decision = choice->second.decision;
            consent.decidedAt = choice->second.decidedAt;
        }
    }
    return list;
}

// Only the exact decision text "accepted" counts; a kind missing from the list counts as not
// given.
bool DemoBackend::consented(const QString &kind) const
{
    const std::vector<ConsentStatus> list = consents();
    return std::any_of(list.begin(), list.end(),
                       [&](const ConsentStatus &c) { return c.kind == kind && c.decision == u"accepted"; });
}

// A missing item turns into an empty name, and an empty or unknown zone name gives an invalid
// zone, so both fall back to the account's zone.
QTimeZone DemoBackend::zoneOf(const HttpRequest &request) const
{
    const QTimeZone asked(request.queryValue(QStringLiteral("timezone")).value_or(QString()).toUtf8());
    return asked.isValid() ? asked : m_options.zone();
}

// Before each new session, sessions that expired more than seven days earlier are dropped: issued
// at day 10, one that expired at day 2 goes, one that expired at day 4 stays renewable. The state
// keeps only the token's digest; the token itself leaves in the reply alone. Any id but the
// member's opens a session for the demo account.
MobileExchangeResponse DemoBackend::openSession(bool demo, const QString &userID)
{
    const Timestamp issued = now();
    // Sessions that ran out a week ago will not be renewed any more.
    std::erase_if(m_state.sessions, [&](const auto &entry) { return entry.second.expiresAt + std::chrono::days(7) < issued; });
    MobileExchangeResponse session;
    session.accessToken = newToken();
    session.tokenType = QStringLiteral("bearer");
    session.expiresAt = issued + m_options.sessionLifetime;
    session.user = userID == m_dataset.member.id ? m_dataset.member : m_dataset.user;
    m_state.sessions[digestOf(session.accessToken)] = {session.expiresAt, demo, session.user.id};
    changed();
    return session;
}

namespace {

// PBKDF2 with SHA-256 over 100000 rounds, producing a 32-byte key from the UTF-8 password and the
// salt.
constexpr int passwordRounds = 100'000;

QByteArray passwordDigest(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, passwordRounds, 32);
}

// Compared in constant time, so the answer time tells nothing about the password.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Arrays of different length start with a difference bit set, so they never match, even when
    // the shorter one is a prefix of the longer.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

// Accounts are tried demo account first, then member; the address is trimmed and compared without
// case. A password saved in the state replaces the configured one entirely. Configured passwords
// are compared through their SHA-256 hashes, so both sides reach sameBytes with the same length.
std::optional<TorvaneUser> DemoBackend::accountFor(const QString &email, const QString &password) const
{
    const std::array<std::pair<const TorvaneUser *, const QString *>, 2> accounts{
        {{&m_dataset.user, &m_options.password}, {&m_dataset.member, &m_options.memberPassword}}};
    for (const auto &[account, configured] : accounts) {
        if (email.trimmed().compare(account->email, Qt::CaseInsensitive) != 0)
            continue;
        bool fits = false;
        if (const auto saved = m_state.passwords.find(account->id); saved != m_state.passwords.end()) {
            const QByteArray salt = QByteArray::fromHex(saved->second.salt.toLatin1());
            fits = sameBytes(passwordDigest(password, salt), QByteArray::fromHex(saved->second.digest.toLatin1()));
        } else {
            // An account without a password set never signs in.
            fits = !configured->isEmpty()
                && sameBytes(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256),
                             QCryptographicHash::hash(configured->toUtf8(), QCryptographicHash::Sha256));
        }
        if (fits)
            return *account;
    }
    return std::nullopt;
}

// A fresh 16-byte salt is drawn on every change, and salt and digest are stored as hex under the
// caller's account id.
void DemoBackend::setPassword(const Caller &caller, const QString &password)
{
    const QByteArray salt = randomBytes(16);
    m_state.passwords[accountOf(caller).id]
        = {QString::fromLatin1(salt.toHex()), QString::fromLatin1(passwordDigest(password, salt).toHex())};
    changed();
}

// A saved profile is returned as it stands; only the seeded fallback gets the caller's id and the
// nutrition targets.
UserProfile DemoBackend::profileOf(const Caller &caller) const
{
    const TorvaneUser &account = accountOf(caller);
    if (const auto saved = m_state.profiles.find(account.id); saved != m_state.profiles.end())
        return saved->second;
    UserProfile profile = m_dataset.profile;
    profile.userId = account.id;
    applyNutritionTargets(profile, m_state);
    return profile;
}

// Compared by id only: an empty or unknown user id falls to the demo account.
const TorvaneUser &DemoBackend::accountOf(const Caller &caller) const
{
    return caller.userId == m_dataset.member.id ? m_dataset.member : m_dataset.user;
}

// Hex of the SHA-256 over the UTF-8 bytes, always 64 characters; the key under which sessions are
// stored and bridge devices are matched.
QString DemoBackend::digestOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// 32 random bytes in URL-safe base64 without padding make a 43-character token.
QString DemoBackend::newToken()
{
    const QByteArray bytes = randomBytes(32);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace brevaro::demo
