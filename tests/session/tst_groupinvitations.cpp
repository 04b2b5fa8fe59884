// Group invitation links: the strict check, the code kept in the keychain, and the join.

#include "support/SessionFixture.h"

#include "model/GroupRecords.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Drives the session's handling of group invitation links against a fake server and a fake
// keychain. Each test builds a SessionFixture and either feeds a link to handleGroupInvitationURL
// or calls joinPendingGroupInvitation directly. It then checks three things: the code kept under
// the pendingGroupJoin keychain account, the store's status and error texts, and the requests the
// fake server recorded. The link helper builds every URL, so the rows vary only scheme, host, path
// and fragment.
const QString code16 = QStringLiteral("ABCDEFGHIJKLMNOP");
const QString joinPath = QStringLiteral("api/v1/groups/join");
// Status and error text after a link fails the check; refusedJoin is the longer text reported when
// the server turns a stored code down.
const QString invalidLink = QStringLiteral("Dieser Gruppeneinladungslink ist ungültig.");
const QString refusedJoin = QStringLiteral("Dieser Gruppeneinladungslink ist ungültig oder wurde ersetzt.");

// An invitation link on the fake server's host; `port` -1 keeps the server's port.
QUrl link(const SessionFixture &f, const QString &scheme, const QString &host, const QString &path,
          const QString &fragment)
{
    // Every link gets port 4711 whatever the server's port, and the first row still expects its
    // code to be kept, so the port plays no part in the check.
    QUrl url;
    url.setScheme(scheme);
    // An empty host falls back to the fake server's own host, the only host any row expects to be
    // accepted.
    url.setHost(host.isEmpty() ? f.server.baseUrl().host() : host);
    url.setPort(4711);
    url.setPath(path);
    // TolerantMode takes percent escapes such as %20 and %0A as encoded characters, which lets a
    // row wrap the code in whitespace.
    url.setFragment(fragment, QUrl::TolerantMode);
    return url;
}

HealthGroup group(const QString &name)
{
    // Every group built here has the id g1; only the name differs, and the join tests read it back
    // in the status text.
    HealthGroup joined;
    joined.id = QStringLiteral("g1");
    joined.name = name;
    return joined;
}

} // namespace

class GroupInvitations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkCheck_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host"); // empty: the server's host
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fragment");
        // Besides meaning refusal, an empty value also means no keychain item may exist
        // afterwards.
        QTest::addColumn<QString>("storedCode"); // empty: refused
        QTest::newRow("valid, other port") << "https" << "" << "/groups/join" << code16 << code16;
        // A leading space and a trailing newline are stripped before the length check, so the
        // stored value is the 16 letters alone.
        QTest::newRow("trimmed before counting") << "https" << "" << "/groups/join"
                                                 << "%20" + code16 + "%0A" << code16;
        // 256 characters is the longest code kept here; the 257-character row is refused.
        QTest::newRow("256 characters") << "https" << "" << "/groups/join" << QString(256, u'x') << QString(256, u'x');
        // 15 characters are refused, so 16 is the shortest length these rows accept.
        QTest::newRow("too short") << "https" << "" << "/groups/join" << code16.left(15) << "";
        QTest::newRow("too long") << "https" << "" << "/groups/join" << QString(257, u'x') << "";
        QTest::newRow("plain http") << "http" << "" << "/groups/join" << code16 << "";
        // The path must match exactly, so a trailing slash is refused just like plain http or a
        // foreign host.
        QTest::newRow("trailing slash") << "https" << "" << "/groups/join/" << code16 << "";
        QTest::newRow("another host") << "https" << "invite.example" << "/groups/join" << code16 << "";
        // Means no fragment at all rather than an empty one; linkCheck removes it before the call.
        QTest::newRow("no fragment") << "https" << "" << "/groups/join" << "" << "";
    }
    void linkCheck()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, fragment);
        QFETCH(QString, storedCode);
        SessionFixture f;
        QUrl url = link(f, scheme, host, path, fragment);
        // An empty but non-null fragment would still leave a lone '#' on the URL; a null QString
        // removes the fragment entirely.
        if (fragment.isEmpty())
            url.setFragment(QString());

        awaitTask(f.session->handleGroupInvitationURL(url));

        // The account name is derived from the fixture's origin, so the code is looked up per
        // server.
        const auto stored = f.item(keychainAccount::pendingGroupJoin(f.origin()));
        if (storedCode.isEmpty()) {
            QVERIFY(!stored);
            // A refused link sets the status and reports the same text as the error message.
            QCOMPARE(f.store->status(), invalidLink);
            QCOMPARE(f.store->errorMessage(), std::optional(invalidLink));
        } else {
            QCOMPARE(stored, std::optional(storedCode));
            QCOMPARE(f.store->status(), QStringLiteral("Gruppeneinladung gespeichert · bitte anmelden"));
        }
    }

    void signedInJoinsAndReloadsGroups()
    {
        SessionFixture f;
        f.signIn();
        // The join answer is the joined group, and its name is what appears in the status text.
        f.server.on("POST", joinPath, jsonAnswer(group(QStringLiteral("Lauftreff"))));
        GroupsEnvelope groups;
        groups.groups.push_back(group(QStringLiteral("Lauftreff")));
        // The group list is served so that the reload after joining has data; the count of 1
        // checked below comes from it.
        f.server.on("GET", QStringLiteral("api/v1/groups"), jsonAnswer(groups));

        awaitTask(f.session->handleGroupInvitationURL(link(f, QStringLiteral("https"), {}, QStringLiteral("/groups/join"), code16)));

        QCOMPARE(f.store->status(), QStringLiteral("Der Gruppe „Lauftreff“ beigetreten"));
        // A successful join removes the pending code, so it cannot be used twice.
        QVERIFY(!f.item(keychainAccount::pendingGroupJoin(f.origin())));
        QCOMPARE(f.community().groups->groups.size(), size_t(1));
        // The code is only searched for as bytes in the POST body, not under any particular field
        // name.
        QVERIFY(f.server.requestsTo("POST", joinPath).first().body.contains(code16.toUtf8()));
    }

    void refusedJoinDropsTheCode()
    {
        SessionFixture f;
        f.signIn();
        // A status set beforehand shows that a refused join leaves the status alone and reports
        // only through the error message.
        f.store->setStatus(QStringLiteral("vorher"));
        f.plant(keychainAccount::pendingGroupJoin(f.origin()), code16);
        // A 404 counts as a refusal: the join returns false and the code is deleted rather than
        // kept for a retry.
        f.server.on("POST", joinPath, FakeAnswer::json(404, "{}"));
        QVERIFY(!awaitTask(f.session->joinPendingGroupInvitation()));
        QVERIFY(!f.item(keychainAccount::pendingGroupJoin(f.origin())));
        QCOMPARE(f.store->errorMessage(), std::optional(refusedJoin));
        QCOMPARE(f.store->status(), QStringLiteral("vorher"));
    }

    void busyStoreKeepsCodeForLater()
    {
        SessionFixture f;
        f.signIn();
        // While the store is busy the link is only remembered: no request is sent and the code
        // stays for a later join.
        f.store->setIsBusy(true);
        awaitTask(f.session->handleGroupInvitationURL(link(f, QStringLiteral("https"), {}, QStringLiteral("/groups/join"), code16)));
        QCOMPARE(f.store->status(), QStringLiteral("Gruppeneinladung wird angenommen"));
        QCOMPARE(int(f.server.requests().size()), 0);
        QCOMPARE(f.item(keychainAccount::pendingGroupJoin(f.origin())), std::optional(code16));
    }

    void codeFromBeforeSignInIsUsedOnce()
    {
        SessionFixture f;
        // Before sign-in, the link only stores the code.
        awaitTask(f.session->handleGroupInvitationURL(link(f, QStringLiteral("https"), {}, QStringLiteral("/groups/join"), code16)));
        f.serveRefresh();
        f.server.on("POST", joinPath, jsonAnswer(group(QStringLiteral("Lauftreff"))));
        // A planted session token followed by a restart simulates reopening the program while
        // already signed in.
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
        f.restartProgram();
        f.server.on("GET", QStringLiteral("auth/me"), jsonAnswer(signedInAnswer(QStringLiteral("user-1"))));

        // Bootstrapping the session consumes the pending code with the first and only join POST.
        awaitTask(f.session->bootstrapSession());
        // The code is gone after bootstrap, so an explicit join finds nothing and returns false
        // without sending a second request.
        QVERIFY(!awaitTask(f.session->joinPendingGroupInvitation()));

        QCOMPARE(f.requestCount("POST", joinPath), 1);
        QVERIFY(!f.item(keychainAccount::pendingGroupJoin(f.origin())));
    }

    void demoSessionNeverJoins()
    {
        SessionFixture f;
        f.signIn();
        // In a demo session the join is neither sent nor is the pending code removed.
        f.store->setIsDemoSession(true);
        f.plant(keychainAccount::pendingGroupJoin(f.origin()), code16);
        QVERIFY(!awaitTask(f.session->joinPendingGroupInvitation()));
        QCOMPARE(int(f.server.requests().size()), 0);
        QCOMPARE(f.item(keychainAccount::pendingGroupJoin(f.origin())), std::optional(code16));
    }
};

BREVARO_TEST_GUILESS_MAIN(GroupInvitations)

} // namespace brevaro::test

#include "tst_groupinvitations.moc"
