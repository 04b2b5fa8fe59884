// The profile and administration screens: their rules, their output on the demo data (golden
// files) and both views rendered offscreen without a QML warning.
#include "profile/AdminViewModel.h"
#include "profile/ProfileFeature.h"
#include "profile/ProfileViewModel.h"
#include "session/SessionManager.h"
#include "support/AwaitTask.h"
#include "support/DemoStore.h"
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "support/ShownScreen.h"
#include "support/SleepFeatureFixture.h"
#include "training/TrainingFixture.h"
#include "ui/AppStyle.h"
#include "ui/ComponentRenderer.h"
#include "ui/ScreenChecks.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace brevaro::test {

namespace {

// The profile's own sections by their property names on the screen.
std::vector<std::pair<QString, ProfileSection *>> sectionsOf(const ProfileViewModel &page)
{
    std::vector<std::pair<QString, ProfileSection *>> sections;
    const QMetaObject *meta = page.metaObject();
    // Only the properties the page's own class declares are scanned, from propertyOffset on, so
    // inherited QObject properties such as objectName are never read. Each property is read as a
    // QObject pointer and kept only if it casts to ProfileSection; plain values, other objects and
    // null pointers fall out. The result follows the meta-object's declaration order and pairs
    // each section with its property name.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (auto *section = qobject_cast<ProfileSection *>(meta->property(i).read(&page).value<QObject *>()))
            sections.emplace_back(QString::fromLatin1(meta->property(i).name()), section);
    }
    return sections;
}

// The screen as one form: every section's values at the top level, where the screen showed them
// before it had sections; a value two sections both show must agree.
QJsonValue profileForm(const ProfileViewModel &page)
{
    // The page's dump still holds each section as a nested entry under its property name; that
    // entry is dropped and the section's own keys are lifted to the top. Example: if one section
    // has busy false and a later one has busy true, the key ends up as the array [false, true]. An
    // equal value just overwrites itself.
    QJsonObject form = dumpObject(&page).toObject();
    for (const auto &[name, section] : sectionsOf(page)) {
        form.remove(name);
        const QJsonObject values = dumpObject(section).toObject();
        for (auto value = values.begin(); value != values.end(); ++value) {
            // Both values stand in the dump then, which no golden file holds.
            const bool differs = form.contains(value.key()) && form.value(value.key()) != value.value();
            form.insert(value.key(), differs ? QJsonValue(QJsonArray{form.value(value.key()), value.value()}) : value.value());
        }
    }
    return form;
}

// Every item of the visual tree below `parent`, repeaters' delegates included.
QList<QQuickItem *> allItemsBelow(QQuickItem *parent)
{
    // Walks childItems, the visual tree, not QObject children, depth first: each child comes
    // before its own descendants, then its next sibling.
    QList<QQuickItem *> items;
    for (QQuickItem *child : parent->childItems())
        items << child << allItemsBelow(child);
    return items;
}

} // namespace

// QTest runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. The one QML engine is shared by every test that loads or renders a view, so its import
// path is set only once.
class TestProfileScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Removes the message handler that initTestCase installed, so it does not outlive this test
    // object.
    void cleanupTestCase() { QmlProblems::uninstall(); }
    void clockTimeFallbacks_data();
    void clockTimeFallbacks();
    void passwordNeedsTwelveCharacters_data();
    void passwordNeedsTwelveCharacters();
    void savingShowsItsProgressAndOutcome();
    void actionNoteShowsAtItsButton_data();
    void actionNoteShowsAtItsButton();
    void sectionsFollowTheirData_data();
    void sectionsFollowTheirData();
    void pushRowOrder_data();
    void pushRowOrder();
    void numberFields_data();
    void numberFields();
    void typingIntoRenderedFields_data();
    void typingIntoRenderedFields();
    void linksOpenScreens_data();
    void linksOpenScreens();
    void calendarPromptOnTheProfile();
    void saveInstanceOnlyAfterLoad();
    void demoSessionAdministration();
    void classifyFromTheMenu_data();
    void classifyFromTheMenu();
    void challengeFormRule_data();
    void challengeFormRule();
    void savedChallengeEmptiesTheFormAndSaysSo_data();
    void savedChallengeEmptiesTheFormAndSaysSo();
    void demoGolden();

private:
    // Parented to the test object in initTestCase, so it is deleted with it.
    QQmlEngine *m_engine = nullptr;
    // Screenshots go here when BREVARO_SCREENSHOT_DIR is unset; QTemporaryDir deletes the folder
    // when the test object is destroyed.
    QTemporaryDir m_images;
};

void TestProfileScreens::initTestCase()
{
    // Set before any model is built, because the expected texts depend on it: the decimal comma in
    // "182,3", the grouping dot in "2.150" and the German month name in the calendar row.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The software scene graph lets the windows be exposed and rendered with no GPU available.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Installed before the engine exists, so warnings from every component load are collected;
    // several tests end by requiring QmlProblems::all() to be empty.
    QmlProblems::install();
    m_engine = new QQmlEngine(this);
    // The views are loaded from qrc:/qt/qml/Brevaro/Profile, and this path lets their module
    // imports resolve from the same resource tree.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestProfileScreens::clockTimeFallbacks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    // Rows two to five show the fallbacks: a one-digit minute is read as it stands, a missing
    // minute becomes 30, and empty text or text without digits falls back to 22:30.
    QTest::newRow("full") << u"07:15"_qs << 7 << 15;
    QTest::newRow("one-digit minute") << u"23:5"_qs << 23 << 5;
    QTest::newRow("hour only") << u"7"_qs << 7 << 30;
    QTest::newRow("empty") << QString() << 22 << 30;
    QTest::newRow("no digits") << u"abends"_qs << 22 << 30;
}

void TestProfileScreens::clockTimeFallbacks()
{
    QFETCH(QString, text);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QCOMPARE(SleepSoundSectionModel::parseClockTime(text), std::make_pair(hour, minute));
    // Checked on every row, independent of the fetched columns: both parts are padded to two
    // digits, so 7 and 5 give "07:05".
    QCOMPARE(SleepSoundSectionModel::formatClockTime(7, 5), QStringLiteral("07:05"));
}

void TestProfileScreens::passwordNeedsTwelveCharacters_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    // The limit is checked on the length QString reports for plain ASCII text: 11 letters keep the
    // button off and 12 turn it on.
    QTest::newRow("11") << u"abcdefghijk"_qs << false;
    QTest::newRow("12") << u"abcdefghijkl"_qs << true;
    // Each of these emoji is two code points outside the BMP, so four UTF-16 units. Twelve of them
    // are 48 units and eleven are 44, yet only the twelve enable the button, so the rule counts
    // visible characters, not QString length.
    QTest::newRow("12 emoji") << QString(u"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"_qs) << true;
    QTest::newRow("11 emoji") << QString(u"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"_qs) << false;
}

// "Profil speichern" shows that it runs and how it ended, here and not only in a status line
// the profile screen does not show.
void TestProfileScreens::savingShowsItsProgressAndOutcome()
{
    SleepFeatureFixture f;
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    // The section belongs to the page; the reference stays valid as long as the page lives.
    ProfileSaveSectionModel &save = *page.saveSection();
    QVERIFY(save.actionNote().isEmpty());
    QVERIFY(save.writeEnabled());
    // The note and the disabled button are set synchronously by the call; the save itself finishes
    // later, on the event loop.
    save.saveProfile();
    QCOMPARE(save.actionNote(), QStringLiteral("Profil läuft …"));
    QVERIFY(!save.writeEnabled());
    // QTRY_VERIFY polls while spinning the event loop, so the asynchronous save can complete; it
    // fails after its default timeout if the store stays busy.
    QTRY_VERIFY(!f.store->isBusy());
    QVERIFY(!save.actionNote().isEmpty());
    QVERIFY(!save.actionNote().endsWith(QStringLiteral("läuft …")));
    // The note ends equal to the store's status at that moment, which shows the outcome is taken
    // from the status the save wrote.
    QCOMPARE(save.actionNote(), f.store->status());
}

using SectionOf = std::function<ProfileSection *(ProfileViewModel &)>;

void TestProfileScreens::actionNoteShowsAtItsButton_data()
{
    // The section whose note is watched, the action that presses its button, and the note expected
    // right after the press.
    QTest::addColumn<SectionOf>("section");
    QTest::addColumn<std::function<void(ProfileViewModel &)>>("press");
    QTest::addColumn<QString>("running");
    QTest::newRow("Profil speichern") << SectionOf([](ProfileViewModel &p) -> ProfileSection * { return p.saveSection(); })
                                      << std::function<void(ProfileViewModel &)>(
                                             [](ProfileViewModel &p) { p.saveSection()->saveProfile(); })
                                      << u"Profil läuft …"_qs;
    QTest::newRow("Einstellungen speichern")
        << SectionOf([](ProfileViewModel &p) -> ProfileSection * { return p.appearanceSection(); })
        << std::function<void(ProfileViewModel &)>([](ProfileViewModel &p) { p.appearanceSection()->savePreferences(); })
        << u"Einstellungen läuft …"_qs;
}

// An action's note shows in the block whose button started it, not at the top of the long form,
// and stays with how the action ended when other work writes the status later.
void TestProfileScreens::actionNoteShowsAtItsButton()
{
    QFETCH(SectionOf, section);
    QFETCH(std::function<void(ProfileViewModel &)>, press);
    QFETCH(QString, running);
    SleepFeatureFixture f;
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    // Six of the page's sections that have action buttons; after the press, all of them except the
    // pressed one must still have an empty note.
    const QList<ProfileSection *> blocks{page.saveSection(), page.appearanceSection(), page.targetsSection(),
                                         page.securitySection(), page.calendarSection(), page.consentSection()};
    ProfileSection *pressed = section(page);
    // The note must read the running text at once, before any event is processed.
    press(page);
    QCOMPARE(pressed->actionNote(), running);
    QTRY_VERIFY(!f.store->isBusy());
    const QString ended = f.store->status();
    QVERIFY(!ended.isEmpty() && !ended.endsWith(u"läuft …"_qs));
    QCOMPARE(pressed->actionNote(), ended);
    for (ProfileSection *block : blocks) {
        if (block != pressed)
            QVERIFY2(block->actionNote().isEmpty(), block->metaObject()->className());
    }
    // Simulates later work writing a new status. The pressed section's note must not follow it, so
    // the note holds its own copy of the outcome rather than a live binding to the status.
    f.store->setStatus(u"Zuletzt aktualisiert 08:00"_qs);
    QCOMPARE(pressed->actionNote(), ended);
}

void TestProfileScreens::passwordNeedsTwelveCharacters()
{
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    SleepFeatureFixture f;
    // Password changes are answered with 200 by the fixture's fake server; the request body is
    // inspected afterwards through sent().
    f.server.on("PUT", QStringLiteral("api/v1/account/password"), FakeAnswer::json(200, R"({"status":"ok"})"));
    // The session is handed to the feature as a collaborator; the page reaches the password action
    // through this feature.
    SessionManager session(*f.store, nullptr);
    ProfileCollaborators collaborators;
    collaborators.session = &session;
    ProfileFeature feature(*f.store, f.feature->settings(), std::move(collaborators));
    // Reads the password field of the last PUT to the password endpoint, or a null QString when
    // none was made. Short passwords expect QString(), so for them the comparison needs no request
    // at all.
    const auto sent = [&f] {
        const auto requests = f.server.requestsTo("PUT", QStringLiteral("api/v1/account/password"));
        return requests.empty() ? QString()
                                : QJsonDocument::fromJson(requests.back().body).object().value(u"password").toString();
    };
    ProfileViewModel page(feature, nullptr, nullptr);
    SignInSecuritySectionModel &security = *page.securitySection();
    security.setNewPassword(password);
    QCOMPARE(security.passwordButtonEnabled(), enabled);
    // Pressed even when the button is off, so the model itself has to refuse the short password,
    // not only the view.
    security.setPassword();
    // The field empties at once when the password went out.
    QCOMPARE(security.newPassword().isEmpty(), enabled);
    QTRY_COMPARE(sent(), enabled ? password : QString());
}

void TestProfileScreens::sectionsFollowTheirData_data()
{
    QTest::addColumn<std::function<void(TorvaneStore &)>>("change");
    QTest::addColumn<QStringList>("notified");
    // The expected names are sorted here and the seen ones in the test, so the order of section
    // names in a row does not matter.
    const auto row = [](const char *name, std::function<void(TorvaneStore &)> change, QStringList notified) {
        notified.sort();
        QTest::newRow(name) << std::move(change) << notified;
    };
    // A goal change in the profile must reach exactly these five sections and no others.
    row("profile", [](TorvaneStore &store) {
        UserProfile profile = store.profile();
        profile.goal = QStringLiteral("Zehn Kilometer");
        store.setProfile(profile);
    }, {u"goalsSection"_qs, u"fitnessSection"_qs, u"targetsSection"_qs, u"coachSection"_qs, u"sleepSoundSection"_qs});
    row("user", [](TorvaneStore &store) {
        TorvaneUser user = testUser();
        user.displayName = QStringLiteral("Jana Berger");
        store.setUser(user);
    },
        {u"accountSection"_qs, u"administrationSection"_qs});
    // Switching to a demo session touches nine of the fourteen sections.
    row("demo session", [](TorvaneStore &store) { store.setIsDemoSession(true); },
        {u"accountSection"_qs, u"targetsSection"_qs, u"coachSection"_qs, u"sleepSoundSection"_qs,
         u"consentSection"_qs, u"saveSection"_qs, u"calendarSection"_qs, u"appearanceSection"_qs,
         u"securitySection"_qs});
    row("busy", [](TorvaneStore &store) { store.setIsBusy(true); },
        {u"targetsSection"_qs, u"sleepSoundSection"_qs, u"saveSection"_qs, u"calendarSection"_qs});
    // The consent rows themselves change as rows of their list.
    row("consents", [](TorvaneStore &store) { store.setConsents({ConsentStatus{}}); }, {u"appearanceSection"_qs});
    row("push permission", [](TorvaneStore &store) { store.setPushAuthorization(PushAuthorizationState::denied); },
        {u"appearanceSection"_qs});
    row("sign-in methods", [](TorvaneStore &store) { store.setAuthConfig(PublicAuthConfig{}); },
        {u"appearanceSection"_qs, u"securitySection"_qs});
    // A model name change may only redraw the coach block.
    row("coach model", [](TorvaneStore &store) { store.setOpenAIModel(QStringLiteral("gpt")); },
        {u"coachSection"_qs});
    // Only the server block shows the address, so only it may be notified.
    row("server address", [](TorvaneStore &store) { store.setServerURL(QStringLiteral("https://brevaro.example")); },
        {u"serverSection"_qs});
}

// Each block of the profile redraws when what it shows changes, and only then.
void TestProfileScreens::sectionsFollowTheirData()
{
    QFETCH(std::function<void(TorvaneStore &)>, change);
    QFETCH(QStringList, notified);
    SleepFeatureFixture f;
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    // One spy per section, all connected before the change, so any emission the change causes is
    // caught.
    for (const auto &[name, section] : sectionsOf(page))
        spies.emplace_back(name, std::make_unique<QSignalSpy>(section, &ProfileSection::changed));
    // Fixes the number of section properties at fourteen; a section added to or removed from the
    // page fails here until the tables above account for it.
    QCOMPARE(spies.size(), 14u);
    change(*f.store);
    QStringList seen;
    for (const auto &[name, spy] : spies) {
        // A section counts as notified on at least one changed emission; how many emissions
        // occurred is not checked. Missing and extra notifications both fail the comparison.
        if (!spy->isEmpty())
            seen << name;
    }
    seen.sort();
    QCOMPARE(seen, notified);
}

void TestProfileScreens::pushRowOrder_data()
{
    QTest::addColumn<bool>("serverPush");
    QTest::addColumn<bool>("consent");
    QTest::addColumn<int>("permission");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("button");
    // The rows give the precedence: a server with push turned off gives the warning even with
    // consent and permission granted, then missing consent, then the device permission state.
    QTest::newRow("no server push") << false << true << int(PushAuthorizationState::authorized) << u"warning"_qs
                                    << u"Gerät erneut bei APNs registrieren"_qs;
    QTest::newRow("no consent") << true << false << int(PushAuthorizationState::denied) << u"consent"_qs
                                << u"iOS-Mitteilungseinstellungen öffnen"_qs;
    // While the permission is still being checked, no button title is offered.
    QTest::newRow("checking") << true << true << int(PushAuthorizationState::checking) << u"checking"_qs << QString();
    QTest::newRow("denied") << true << true << int(PushAuthorizationState::denied) << u"button"_qs
                            << u"iOS-Mitteilungseinstellungen öffnen"_qs;
    QTest::newRow("undetermined") << true << true << int(PushAuthorizationState::notDetermined) << u"button"_qs
                                  << u"iOS-Mitteilungen erlauben"_qs;
}

void TestProfileScreens::pushRowOrder()
{
    QFETCH(bool, serverPush);
    QFETCH(bool, consent);
    QFETCH(int, permission);
    QFETCH(QString, row);
    QFETCH(QString, button);
    SleepFeatureFixture f;
    PublicAuthConfig config;
    config.pushNotificationsEnabled = serverPush;
    // Always true here, so only the server's push switch varies the server side of the rule.
    config.apnsConfigured = true;
    f.store->setAuthConfig(config);
    ConsentStatus push;
    push.kind = QStringLiteral("push_notifications");
    // Without consent the decision stays unset, which the row must treat as not accepted.
    if (consent)
        push.decision = QStringLiteral("accepted");
    f.store->setConsents({push});
    // The data column is an int, so it is cast back to the enum.
    f.store->setPushAuthorization(PushAuthorizationState(permission));
    // The store is filled before the feature and page exist, so the page reads its first state and
    // no change signal is involved.
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    QCOMPARE(page.appearanceSection()->pushRow(), row);
    QCOMPARE(page.appearanceSection()->pushButtonTitle(), button);
}

void TestProfileScreens::numberFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("edited");
    // 182.26 is shown with one fraction digit and a decimal comma, rounded to "182,3"; typing
    // "180" stores 180.
    QTest::newRow("height, one fraction digit") << u"heightCm"_qs << 182.26 << u"182,3"_qs << u"180"_qs << 180.0;
    QTest::newRow("height, whole") << u"heightCm"_qs << 180.0 << u"180"_qs << u"175,5"_qs << 175.5;
    // The calorie target is grouped with a dot in German, so 2150 shows as "2.150" and typed
    // "1.900" reads back as 1900.
    QTest::newRow("calories, grouped") << u"calorieTarget"_qs << 2150.0 << u"2.150"_qs << u"1.900"_qs << 1900.0;
    // A negative number is written as typed; no lower bound is applied.
    QTest::newRow("protein, negative taken") << u"proteinTarget"_qs << 95.0 << u"95"_qs << u"-5"_qs << -5.0;
    // Unreadable text leaves the stored 70 unchanged.
    QTest::newRow("fat, unreadable keeps") << u"fatTarget"_qs << 70.0 << u"70"_qs << u"siebzig"_qs << 70.0;
    // The birth year is shown and read without a grouping dot.
    QTest::newRow("birth year, no grouping") << u"birthYear"_qs << 1985.0 << u"1985"_qs << u"1990"_qs << 1990.0;
}

// The number rows and the birth year read and show numbers the German way and write the store's
// profile at once; text that is no number changes nothing.
void TestProfileScreens::numberFields()
{
    QFETCH(QString, key);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, edited);
    SleepFeatureFixture f;
    UserProfile profile;
    // Picks the profile field named by key; any key not matched earlier falls through to
    // fatTarget.
    const auto value = [&](const UserProfile &p) {
        return key == u"birthYear" ? double(p.birthYear) : key == u"heightCm" ? p.heightCm
            : key == u"calorieTarget"                                        ? p.calorieTarget
            : key == u"proteinTarget"                                        ? p.proteinTarget
                                                                             : p.fatTarget;
    };
    // Only the field under test is set; the others keep UserProfile's defaults.
    if (key == u"birthYear")
        profile.birthYear = qint64(stored);
    else if (key == u"heightCm")
        profile.heightCm = stored;
    else if (key == u"calorieTarget")
        profile.calorieTarget = stored;
    else if (key == u"proteinTarget")
        profile.proteinTarget = stored;
    else
        profile.fatTarget = stored;
    f.store->setProfile(profile);
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    // The birth year is in the fitness section, height in the goals section, and the nutrition
    // targets in the targets section.
    LocaleNumberInput *input = key == u"birthYear" ? page.fitnessSection()->birthYear()
        : key == u"heightCm"                       ? page.goalsSection()->numberInput(key)
                                                   : page.targetsSection()->numberInput(key);
    QVERIFY(input);
    QCOMPARE(input->text(), shown);
    // The store is read right after edit with no wait, so the write has to happen synchronously.
    input->edit(typed);
    QCOMPARE(value(f.store->profile()), edited);
    // The typed text stays while the store echoes the value back.
    QCOMPARE(input->text(), typed);
    // numberInput returns null for keys a section does not hold: calories are not a goals row,
    // height is not a targets row, and an unknown key matches neither.
    QVERIFY(!page.goalsSection()->numberInput(u"calorieTarget"_qs));
    QVERIFY(!page.targetsSection()->numberInput(u"heightCm"_qs));
    QVERIFY(!page.targetsSection()->numberInput(u"unknown"_qs));
}

void TestProfileScreens::typingIntoRenderedFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("saved");
    QTest::newRow("protein") << u"proteinTarget"_qs << u"110"_qs << 110.0;
    QTest::newRow("calories") << u"calorieTarget"_qs << u"2401"_qs << 2401.0;
    QTest::newRow("height with a fraction") << u"heightCm"_qs << u"175,5"_qs << 175.5;
}

// Keys typed into a number row of the shown profile all reach the field: each key writes the
// profile, and that echo must not rebuild the row under the cursor.
void TestProfileScreens::typingIntoRenderedFields()
{
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(double, saved);
    SleepFeatureFixture f;
    // An empty profile, so each row starts from UserProfile's defaults.
    f.store->setProfile(UserProfile{});
    ProfileFeature feature(*f.store, f.feature->settings());
    ProfileViewModel page(feature, nullptr, nullptr);
    ShownScreen shown(*m_engine, QUrl(u"qrc:/qt/qml/Brevaro/Profile/ProfileView.qml"_qs), &page);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // Each number row carries the object name "number-" followed by its profile key.
    QQuickItem *field = shown.find(u"number-"_qs + key);
    QVERIFY(field);
    // Focus plus select-all make the first typed key replace the row's starting text instead of
    // adding to it.
    field->forceActiveFocus();
    QMetaObject::invokeMethod(field, "selectAll");
    for (const QChar c : typed)
        QTest::keyClick(&shown.window, c.toLatin1());
    // Looked up again after typing: if an echo had rebuilt the row, the earlier pointer would
    // refer to an item that is gone. The fresh item must still hold focus and the whole typed
    // text.
    field = shown.find(u"number-"_qs + key);
    QVERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("text").toString(), typed);
    const UserProfile &profile = f.store->profile();
    // Only these three keys occur in the data rows, so proteinTarget serves as the fallback.
    const double stored = key == u"heightCm" ? profile.heightCm
        : key == u"calorieTarget"           ? profile.calorieTarget
                                            : profile.proteinTarget;
    QCOMPARE(stored, saved);
    // Any QML warning raised while loading or typing fails the test, with all warnings joined into
    // the message.
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

void TestProfileScreens::linksOpenScreens_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("opened");
    // Both help links open "sources"; only an admin's third call opens "admin".
    QTest::newRow("admin") << u"admin"_qs << QStringList{u"sources"_qs, u"sources"_qs, u"admin"_qs};
    // The administration link is absent; a tap that raced the role change opens nothing.
    QTest::newRow("user") << u"user"_qs << QStringList{u"sources"_qs, u"sources"_qs};
}

// "Quellen & Methodik", "Berechnung, Grenzen & Quellen" and "Instanz konfigurieren" push their
// screens through the app.
void TestProfileScreens::linksOpenScreens()
{
    QFETCH(QString, role);
    QFETCH(QStringList, opened);
    SleepFeatureFixture f;
    TorvaneUser user = testUser();
    user.role = role;
    f.store->setUser(user);
    QStringList screens;
    ProfileCollaborators collaborators;
    // Records each requested screen in call order, in place of the app's navigation.
    collaborators.openScreen = [&screens](const QString &screen) { screens << screen; };
    ProfileFeature feature(*f.store, f.feature->settings(), std::move(collaborators));
    ProfileViewModel page(feature, nullptr, nullptr);
    // The administration link shows only for the role "admin".
    QCOMPARE(page.administrationSection()->showsAdministration(), role == u"admin");
    // All three are called for every role; for a plain user the model must ignore
    // openAdministration.
    page.helpSection()->openSources();
    page.targetsSection()->openSources();
    page.administrationSection()->openAdministration();
    QCOMPARE(screens, opened);
}

// "Kalenderzugriff erlauben & synchronisieren" asks on the training feature's prompt, which the
// profile screen shows itself (no training screen open); the answer goes back to the feature.
// After "Nicht erlauben" the settings button asks again on that prompt (this desktop's settings for
// the permission), and the new answer replaces the old one. The transfer it starts then shows on
// the card, as drawn.
void TestProfileScreens::calendarPromptOnTheProfile()
{
    TrainingFixture training;
    CalendarBusyStatus transferred;
    transferred.connected = true;
    // The transfer is stored at 09:58 UTC; the card is expected to show 10:58, so it renders the
    // time in a zone one hour ahead of UTC at that instant.
    transferred.lastSyncedAt = fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(9, 58), QTimeZone::utc()));
    transferred.intervalCount = 7;
    // Fake answers for the busy-time upload, its status (the transfer above) and empty plan and
    // check-in lists.
    training.server.on("PUT", u"api/v1/calendar/busy"_qs, FakeAnswer::json(200, R"({"status":"ok"})"));
    training.server.on("GET", u"api/v1/calendar/busy/status"_qs, jsonAnswer(transferred));
    training.server.on("GET", u"api/v1/training-plans"_qs, FakeAnswer::json(200, "[]"));
    training.server.on("GET", u"api/v1/training-checkins"_qs, FakeAnswer::json(200, "[]"));
    // Only its settings are used; the profile works on the training fixture's store, which the
    // training feature shares.
    SleepFeatureFixture sleep;
    ProfileCollaborators collaborators;
    collaborators.training = training.feature.get();
    ProfileFeature feature(*training.store, sleep.feature->settings(), std::move(collaborators));
    // A fixed clock at the training fixture's time in its zone, so drawn dates do not depend on
    // when the test runs.
    ProfileViewModel page(feature, nullptr, nullptr,
                          WallClock::fixed(fromQDateTime(TrainingFixture::now()), TrainingFixture::now().timeZone()));
    // The window is never shown; the checks below read item properties such as visible, which need
    // no exposed window.
    QQuickWindow window;
    window.resize(390, 844);
    QQmlComponent component(m_engine, QUrl(u"qrc:/qt/qml/Brevaro/Profile/ProfileView.qml"_qs));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{u"model"_qs, QVariant::fromValue(&page)}}));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *view = qobject_cast<QQuickItem *>(object.get());
    view->setParentItem(window.contentItem());
    // findChild searches recursively through the view's QObject children by object name.
    QObject *prompt = view->findChild<QObject *>(u"calendarPrompt"_qs);
    QVERIFY(prompt);
    // No prompt is visible before anything asks for calendar access.
    QVERIFY(!prompt->property("visible").toBool());

    page.calendarSection()->requestCalendarAccess();
    QTRY_VERIFY(prompt->property("visible").toBool());
    // Answering on the training feature, not on the profile, shows that the answer reaches the
    // feature whose prompt the profile displays.
    training.feature->answerCalendarPrompt(false);
    QTRY_VERIFY(!prompt->property("visible").toBool());
    QTRY_COMPARE(training.feature->calendarAccess(), CalendarAccessState::denied);

    QQuickItem *settingsButton = nullptr;
    // Scans every QQuickItem descendant for one with that text and a clicked() signal; requiring
    // the signal skips a plain label with the same text. The last match wins.
    for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
        if (item->property("text").toString() == u"iOS-Einstellungen öffnen"_qs
            && item->metaObject()->indexOfSignal("clicked()") >= 0)
            settingsButton = item;
    }
    QVERIFY(settingsButton);
    QTRY_VERIFY(settingsButton->isVisible());
    // Emits clicked as a tap would, without sending pointer events.
    QVERIFY(QMetaObject::invokeMethod(settingsButton, "clicked"));
    QTRY_VERIFY(prompt->property("visible").toBool());
    training.feature->answerCalendarPrompt(true);
    QTRY_COMPARE(training.feature->calendarAccess(), CalendarAccessState::authorized);
    // The yes answer has to reach the fixture's permission as full access, not only the feature's
    // state.
    QCOMPARE(training.permission.status(), CalendarAuthorizationStatus::fullAccess);
    // Once access is authorized the settings button hides again.
    QTRY_VERIFY(!settingsButton->isVisible());

    // Each row as its labels draw it: the label, then its value beside it.
    const auto drawnRow = [view](const QString &label) {
        QQuickItem *row = nullptr;
        for (QQuickItem *item : allItemsBelow(view)) {
            if (item->isVisible() && item->property("text").toString() == label)
                row = item->parentItem();
        }
        QStringList texts;
        for (QQuickItem *child : row ? row->childItems() : QList<QQuickItem *>())
            texts << child->property("text").toString();
        return texts;
    };
    // QTRY_COMPARE, because the row fills only once the status request started by the transfer has
    // been answered.
    QTRY_COMPARE(drawnRow(u"Letzte Übertragung"_qs), (QStringList{u"Letzte Übertragung"_qs, u"5. März 2026, 10:58"_qs}));
    QCOMPARE(drawnRow(u"Belegte Zeitfenster"_qs), (QStringList{u"Belegte Zeitfenster"_qs, u"7"_qs}));
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

void TestProfileScreens::saveInstanceOnlyAfterLoad()
{
    SleepFeatureFixture f;
    TorvaneUser admin = testUser();
    admin.role = QStringLiteral("admin");
    f.store->setUser(admin);
    // The settings load fails with 500 while users and audio events load fine, so load() finishes
    // with the form still holding defaults.
    f.server.on("GET", QStringLiteral("api/v1/admin/settings"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    f.server.on("GET", QStringLiteral("api/v1/admin/users"), FakeAnswer::json(200, "[]"));
    f.server.on("GET", QStringLiteral("api/v1/admin/sleep-audio/events"), FakeAnswer::json(200, "[]"));
    AdminStore store(*f.store);
    AdminViewModel page(store, nullptr);
    // Saving is off before any load.
    QVERIFY(!page.saveInstanceEnabled());
    awaitTask(page.load());
    // A failed load leaves the built-in defaults in the form: they must never reach the server.
    QVERIFY(!page.saveInstanceEnabled());
    // Called directly, bypassing the disabled button, so the model must refuse by itself.
    page.saveInstance();
    // The 50 ms wait gives a wrongly started request time to reach the fake server before the
    // count is read.
    QTest::qWait(50);
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/admin/settings")), 0);
}

void TestProfileScreens::classifyFromTheMenu_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("classification");
    // A negative entry counts from the menu's end: count + entry, so -1 is the last entry, for
    // example index 5 of 6.
    QTest::newRow("a listed classification") << 0 << u"snoring"_qs;
    QTest::newRow("ignore, the last entry") << -1 << u"ignore"_qs;
}

// An entry of a shared clip's "Klassifizieren" menu, chosen in the shown administration screen,
// classifies that clip on the demo server: it leaves the review list.
void TestProfileScreens::classifyFromTheMenu()
{
    QFETCH(int, entry);
    QFETCH(QString, classification);
    // The demo store runs against the demo backend; the sleep fixture provides only the settings.
    DemoStore demo;
    SleepFeatureFixture sleep;
    ProfileFeature feature(*demo.store, sleep.feature->settings());
    AdminViewModel admin(feature.admin(), nullptr, DemoStore::clock());
    awaitTask(admin.load());
    const std::vector<SleepAudioEvent> before = feature.admin().adminSleepAudioEvents();
    QVERIFY(!before.empty());
    // The first shared clip under review is the one classified.
    const QString id = before.front().id;
    ShownScreen shown(*m_engine, QUrl(u"qrc:/qt/qml/Brevaro/Profile/AdminView.qml"_qs), &admin, {390, 1400});
    // Each clip's classify button carries the object name "classify-" followed by the clip's id.
    QQuickItem *button = shown.find(u"classify-"_qs + id);
    QVERIFY(button);
    auto *menu = button->findChild<QObject *>(u"classifyMenu"_qs);
    QVERIFY(menu);
    const int count = menu->property("count").toInt();
    QQuickItem *item = nullptr;
    // itemAt is invoked through the meta-object, since the menu is only known as a QObject here.
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item),
                                      Q_ARG(int, entry < 0 ? count + entry : entry)));
    QVERIFY(item);
    QByteArray sent;
    // Records the path and body of each PUT the demo backend receives; only the last one is kept.
    demo.backend.requestArrived = [&](const demo::HttpRequest &request) {
        if (request.method == "PUT")
            sent = request.path.toUtf8() + ' ' + request.body;
    };
    // Emits triggered as choosing the entry would.
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QTRY_VERIFY(!sent.isEmpty());
    // Expected is the clip's classification path, a space, then a JSON body with the chosen
    // classification.
    QCOMPARE(sent, (u"/api/v1/admin/sleep-audio/events/"_qs + id + u"/classification {\"classification\":\""_qs
                    + classification + u"\"}"_qs).toUtf8());
    QTRY_COMPARE(feature.admin().adminSleepAudioEvents().size(), before.size() - 1);
    // Waits for the demo to settle before checking for an error, so a late failure is not missed.
    QTRY_VERIFY(demo.settled());
    QCOMPARE(demo.store->errorMessage().value_or(QString()), QString());
    // The classified id must be gone from the list entirely, not just the count reduced by one.
    QVERIFY(std::none_of(feature.admin().adminSleepAudioEvents().begin(), feature.admin().adminSleepAudioEvents().end(),
                         [&](const SleepAudioEvent &e) { return e.id == id; }));
}

// In a demo session the server refuses a role change: the shown picker falls back to the role the
// server holds. "Quelle zurücksetzen" cannot be used there, and is drawn disabled, not red.
void TestProfileScreens::demoSessionAdministration()
{
    DemoStore demo;
    SleepFeatureFixture sleep;
    ProfileFeature feature(*demo.store, sleep.feature->settings());
    AdminViewModel admin(feature.admin(), nullptr, DemoStore::clock());
    awaitTask(admin.load());
    // The second user of the demo data, who must start with the role "user".
    const TorvaneUser user = feature.admin().adminUsers().at(1);
    QCOMPARE(user.role.value_or(QString()), QStringLiteral("user"));
    ShownScreen shown(*m_engine, QUrl(u"qrc:/qt/qml/Brevaro/Profile/AdminView.qml"_qs), &admin, {390, 1400});
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    // The store switches to a demo session only after the screen is loaded and shown, so the
    // refusal meets a live view.
    const MobileExchangeResponse session = demo.backend.openSession(true);
    demo.store->setAccessToken(session.accessToken, demo.store->builtInServerAddress());
    demo.store->setIsDemoSession(true);

    QQuickItem *picker = shown.find(u"role-"_qs + user.id);
    QVERIFY(picker);
    const int held = picker->property("currentIndex").toInt();
    const QString heldText = picker->property("displayText").toString();
    // Any index other than the held one: 0 becomes 1, anything else becomes 0.
    const int chosen = held == 0 ? 1 : 0;
    // As a choice in the open list: the index moves, then the choice is reported.
    picker->setProperty("currentIndex", chosen);
    QVERIFY(QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, chosen)));
    // The server's refusal surfaces as the store's error message.
    QTRY_VERIFY(demo.store->errorMessage().has_value());
    QTRY_VERIFY(demo.settled());
    // The model keeps the role the server holds...
    QCOMPARE(feature.admin().adminUsers().at(1).role.value_or(QString()), QStringLiteral("user"));
    // ...and the picker shows that role again, both as index and as displayed text.
    QCOMPARE(picker->property("currentIndex").toInt(), held);
    QCOMPARE(picker->property("displayText").toString(), heldText);

    QQuickItem *reset = shown.find(u"resetButton"_qs);
    QVERIFY(reset && reset->isVisible() && !reset->isEnabled());
    // disabledLookDisabled returns a message when the disabled button is drawn wrongly and nothing
    // when its look matches its state.
    const std::optional<QString> look = disabledLookDisabled(*reset);
    QVERIFY2(!look, qPrintable(look.value_or(QString())));
}

void TestProfileScreens::challengeFormRule_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDate>("endDay");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("sentTarget");
    // A title of spaces only keeps saving off even though a target is set.
    QTest::newRow("spaces only") << u"   "_qs << QDate(2027, 1, 12) << u"12"_qs << false << 12.0;
    // An end on the start's own day is not after the start, so saving stays off; "1.000" is read
    // with German grouping as 1000.
    QTest::newRow("end equals start") << u"Dezember"_qs << QDate(2026, 12, 12) << u"1.000"_qs << false << 1000.0;
    // The title is sent untrimmed, and "2,5" is read with the decimal comma as 2.5.
    QTest::newRow("leading spaces kept") << u"  Dezember"_qs << QDate(2027, 1, 12) << u"2,5"_qs << true << 2.5;
    // Unreadable text keeps the last number.
    QTest::newRow("target no number") << u"Dezember"_qs << QDate(2027, 1, 12) << u"zehn"_qs << true << 10.0;
}

void TestProfileScreens::challengeFormRule()
{
    QFETCH(QString, title);
    QFETCH(QDate, endDay);
    QFETCH(QString, target);
    QFETCH(bool, enabled);
    QFETCH(double, sentTarget);
    SleepFeatureFixture f;
    AdminStore store(*f.store);
    AdminViewModel page(store, nullptr, DemoStore::clock());
    // The start is taken from the clock given to the page, and the target starts at 10.
    QCOMPARE(page.startsAt()->timestamp(), DemoStore::now());
    QCOMPARE(page.target()->text(), QStringLiteral("10"));
    page.setChallengeTitle(title);
    // Only the day is chosen; the expected end keeps 17:40 in the demo zone.
    page.endsAt()->selectDay(endDay.year(), endDay.month(), endDay.day());
    page.target()->edit(target);
    QCOMPARE(page.saveChallengeEnabled(), enabled);
    const Challenge challenge = page.challenge();
    QCOMPARE(challenge.title, title);
    // Kind and unit are fixed by the form, whatever was typed.
    QCOMPARE(challenge.kind, QStringLiteral("global"));
    QCOMPARE(challenge.endsAt, fromQDateTime(QDateTime(endDay, QTime(17, 40), DemoStore::zone())));
    QCOMPARE(challenge.target, sentTarget);
    QCOMPARE(challenge.unit, QStringLiteral("Workouts"));
}

// A created challenge empties the form (a second tap cannot create it again); a refused one keeps it.
// Either way the note under the button says how the save went.
void TestProfileScreens::savedChallengeEmptiesTheFormAndSaysSo_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("titleAfter");
    // A created challenge leaves an empty title behind; a refused one keeps the typed title.
    QTest::newRow("created") << 201 << "";
    QTest::newRow("refused") << 400 << "Dezember";
}

void TestProfileScreens::savedChallengeEmptiesTheFormAndSaysSo()
{
    QFETCH(int, answer);
    QFETCH(QString, titleAfter);
    SleepFeatureFixture f;
    TorvaneUser admin = testUser();
    admin.role = QStringLiteral("admin");
    f.store->setUser(admin);
    Challenge created;
    created.id = QStringLiteral("global-challenge-1");
    created.title = QStringLiteral("Dezember");
    // 201 answers with the encoded challenge; any other code answers with a JSON error detail.
    f.server.on("POST", QStringLiteral("api/v1/admin/challenges"),
                answer == 201 ? FakeAnswer::json(201, json::encode(created)) : FakeAnswer::json(answer, R"({"detail":"nein"})"));
    // The community request is answered with an empty overview instead of going unanswered.
    f.server.on("GET", QStringLiteral("api/v1/community"), jsonAnswer(CommunityOverview{}));
    AdminStore store(*f.store);
    AdminViewModel page(store, nullptr, DemoStore::clock());
    page.setChallengeTitle(QStringLiteral("Dezember"));
    page.setChallengeDescription(QStringLiteral("Viel laufen"));
    page.endsAt()->selectDay(2027, 1, 12);
    QVERIFY(page.saveChallengeEnabled());
    QVERIFY(page.challengeNote().isEmpty());
    // saveChallengeNow resolves true only when the server created the challenge.
    QCOMPARE(awaitTask(page.saveChallengeNow()), answer == 201);
    if (answer == 201) {
        QVERIFY2(f.store->errorMessage() == std::nullopt, qPrintable(f.store->status()));
        QCOMPARE(page.challengeNote(), QStringLiteral("Challenge abgeschlossen"));
    } else {
        // A refused save shows the store's error message as its note.
        QCOMPARE(std::optional(page.challengeNote()), f.store->errorMessage());
    }
    // A later status must leave the note alone: it keeps its own text and does not mirror the
    // status.
    f.store->setStatus(u"Zuletzt aktualisiert 08:00"_qs);
    QVERIFY(!page.challengeNote().isEmpty() && page.challengeNote() != f.store->status());
    QCOMPARE(page.challengeTitle(), titleAfter);
    // After a refusal the kept form can be saved again; after creation the empty title turns
    // saving off.
    QCOMPARE(page.saveChallengeEnabled(), answer != 201);
    // Exactly one POST was sent, whatever the answer.
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/admin/challenges")), 1);
}

void TestProfileScreens::demoGolden()
{
    DemoStore demo;
    SleepFeatureFixture sleep;
    ProfileFeature feature(*demo.store, sleep.feature->settings());
    AdminViewModel admin(feature.admin(), nullptr, DemoStore::clock());
    awaitTask(admin.load());
    // The administration model is compared with its golden file after a full load from the demo
    // backend.
    verifyViewModel(&admin, goldenFile(QStringLiteral("admin")));
    // The demo server's port changes from run to run; the field shows whatever is typed.
    demo.store->setServerURL(QStringLiteral("https://brevaro.example"));
    FixedAppUpdateSource updates;
    // A fixed update state that offers a newer release, so the profile's update block is filled
    // the same way on every run.
    updates.setState({u"1.4.0"_qs, u"12"_qs, AppReleaseOffer{u"1.5.0"_qs, u"14"_qs}, false, {}, {}});
    feature.useUpdateSource(&updates);
    ProfileViewModel profile(feature, nullptr, nullptr, DemoStore::clock());
    testModels(&profile);
    // The profile is compared in its flattened form, so the golden file keeps the layout it had
    // before sections existed.
    verifyGolden(profileForm(profile), goldenFile(QStringLiteral("profile")));

    // Both screens in both colour themes; BREVARO_SCREENSHOT_DIR keeps the images.
    const QString folder = qEnvironmentVariableIsSet("BREVARO_SCREENSHOT_DIR")
        ? qEnvironmentVariable("BREVARO_SCREENSHOT_DIR")
        : m_images.path();
    // applyColorTheme changes the app's theme, and both views are rendered in each theme.
    for (const ColorTheme theme : {ColorTheme::light, ColorTheme::dark}) {
        applyColorTheme(theme);
        for (const auto &[file, model] : {std::pair<QString, QObject *>{u"ProfileView"_qs, &profile},
                                          std::pair<QString, QObject *>{u"AdminView"_qs, &admin}}) {
            ComponentRendering rendering;
            rendering.component = QUrl(u"qrc:/qt/qml/Brevaro/Profile/"_qs + file + u".qml"_qs);
            rendering.properties = {{u"model"_qs, QVariant::fromValue(model)}};
            rendering.size = {390, 1400};
            // Images are named after the view, with "-dark" added for the dark theme.
            const QString image = folder + u'/' + file + (theme == ColorTheme::dark ? u"-dark.png"_qs : u".png"_qs);
            // renderComponentToPng returns an error message on failure and nothing when the image
            // was written.
            const auto error = renderComponentToPng(*m_engine, rendering, image);
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
        }
    }
    // Leaves the app in the light theme after the loop.
    applyColorTheme(ColorTheme::light);
    // A QML warning raised while rendering either view in either theme fails the test.
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

BREVARO_TEST_MAIN(TestProfileScreens)

} // namespace brevaro::test

#include "tst_profilescreens.moc"
