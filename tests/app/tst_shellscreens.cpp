// The sign-in screen and the consent prompt as the user sees them, in the app's controls style:
// readable buttons on the dark background, the accent green on the main actions, the prompt's title;
// and the window's first frame, which shows the splash's mark before any text.

#include "app/AppEnvironment.h"
#include "app/AppShell.h"
#include "app/LaunchLogo.h"
#include "app/SplashController.h"
#include "healthkit/HealthKitBridge.h"
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "support/SessionFixture.h"
#include "support/QmlProblems.h"
#include "support/ViewModelGolden.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"
#include "ui/ScreenChecks.h"
#include "support/TestMain.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QScopeGuard>
#include <QTest>

namespace brevaro::test {

namespace {

QStringList &problems = QmlProblems::all();
QmlProblems recorder;

// `top` drawn over `bottom` with its own opacity.
QColor over(const QColor &top, const QColor &bottom)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(a * top.redF() + (1 - a) * bottom.redF(), a * top.greenF() + (1 - a) * bottom.greenF(),
                            a * top.blueF() + (1 - a) * bottom.blueF());
}

double luminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of text on a background (1 to 21; 4.5 is readable small text).
double contrast(const QColor &text, const QColor &background)
{
    const double a = luminance(over(text, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QQuickItem *findMatching(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findMatching(child, matches))
            return found;
    }
    return nullptr;
}

QQuickItem *visibleButton(QQuickItem *root, const QString &text)
{
    return findMatching(root, [&](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == text;
    });
}

// The colour of a button's text or face; none for a face that is not drawn.
QColor colorOf(QQuickItem *button, const char *part)
{
    const auto *item = button->property(part).value<QQuickItem *>();
    return item && item->isVisible() ? item->property("color").value<QColor>() : QColor();
}

} // namespace

class TestShellScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useAppStyle();
        recorder.install();
    }
    void buttons_data();
    void buttons();
    void consentTitle();
    void healthKitReleaseSaysHowItWent();
    void viewModelsGolden_data();
    void viewModelsGolden();
    void splashShowsTheMarkFirst();
    void listItemsReadable_data();
    void listItemsReadable();
    void shortcutMarks_data();
    void shortcutMarks();
    void wordsBrokenInside_data();
    void wordsBrokenInside();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();
    void popupsFollowTheTheme_data();
    void popupsFollowTheTheme();
    void looksChecked_data();
    void looksChecked();
    void cleanupTestCase() { recorder.uninstall(); }
};

// A signed-out store offering password sign-in and registration, or a signed-in one with an open
// consent, and the window's view-models over it; the screen rendered offscreen.
struct Screen
{
    explicit Screen(bool signedIn)
        : shell(*f.store, *f.session, *f.settings, clock)
    {
        PublicAuthConfig config;
        config.passwordLoginEnabled = true;
        config.passwordRegistrationEnabled = true;
        f.store->setAuthConfig(config);
        f.store->setDemoModeAvailable(true);
        if (signedIn) {
            f.signIn();
            f.store->setConsents({ConsentStatus{QStringLiteral("ai_coach"), QStringLiteral("KI-Coach"),
                                                QStringLiteral("Auszüge deiner Daten gehen an einen KI-Dienst."),
                                                std::nullopt, std::nullopt, false}});
        }
        shell.splash()->hide();
        AppEnvironment::set(&shell);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    ~Screen() { AppEnvironment::set(nullptr); }

    QQuickItem *load(const QString &file)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/") + file));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Owned by the window's content, so its textures go with the window.
        item->setParent(window.contentItem());
        item->setParentItem(window.contentItem());
        window.resize(390, 844);
        item->setSize(window.size());
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? item : nullptr;
    }

    SessionFixture f;
    ManualClock clock;
    AppShell shell;
    QQmlEngine engine;
    QQuickWindow window;
};

void TestShellScreens::buttons_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // "readable": light enough on the dark sign-in background; "accent": a face in the accent green.
    QTest::addColumn<QString>("look");
    QTest::newRow("server check") << "LoginView.qml" << "Server erneut prüfen" << "readable";
    QTest::newRow("registration switch") << "LoginView.qml" << "Neues Konto registrieren" << "readable";
    QTest::newRow("demo") << "LoginView.qml" << "Demo ohne Zugangsdaten starten" << "readable";
    QTest::newRow("password sign-in") << "LoginView.qml" << "Mit Passwort anmelden" << "accent";
    QTest::newRow("accept consent") << "ConsentPrompt.qml" << "Zustimmen" << "accent";
}

void TestShellScreens::buttons()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, look);
    Screen screen(file == u"ConsentPrompt.qml");
    problems.clear();
    QQuickItem *root = screen.load(file);
    QVERIFY(root);
    QQuickItem *button = visibleButton(root, text);
    QVERIFY2(button, qPrintable(text));
    if (look == u"accent") {
        QCOMPARE(colorOf(button, "background").rgb(), AppColors::accentGreen().rgb());
        QVERIFY(contrast(colorOf(button, "contentItem"), AppColors::accentGreen()) >= 2.5);
    } else {
        // The lightest spot behind the card: the gradient's lower end under the card's white veil.
        const QColor background = over(QColor::fromRgbF(1, 1, 1, 0.14f), QColor::fromRgbF(0.05f, 0.26f, 0.23f));
        const QColor face = colorOf(button, "background");
        const QColor behind = face.isValid() ? over(face, background) : background;
        const double ratio = contrast(colorOf(button, "contentItem"), behind);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestShellScreens::consentTitle()
{
    Screen screen(true);
    QQuickItem *root = screen.load(QStringLiteral("ConsentPrompt.qml"));
    QVERIFY(root);
    auto *header = root->property("header").value<QQuickItem *>();
    QVERIFY(header && header->isVisible() && header->height() > 0);
    QCOMPARE(header->property("text").toString(), QStringLiteral("Einwilligung"));
}

// Before sign-in no device list is loaded, so this device is not the sync master: the release
// button only writes why into the status line. The section says so under the button, in view
// where the tap was; the sign-in card's status line sits far above, past every sign-in method.
void TestShellScreens::healthKitReleaseSaysHowItWent()
{
    Screen screen(false);
    PublicAuthConfig config;
    config.microsoftLoginEnabled = config.microsoftConfigured = true;
    config.googleLoginEnabled = config.googleConfigured = true;
    config.passkeyLoginEnabled = config.passkeyConfigured = true;
    config.magicLinkEnabled = config.magicLinkConfigured = true;
    config.passwordLoginEnabled = config.passwordRegistrationEnabled = true;
    screen.f.store->setAuthConfig(config);
    screen.f.store->setDemoModeAvailable(false);
    HealthStoreFixture health;
    HealthKitBridge bridge(*screen.f.store, health.store, scriptedCollaborators(*screen.f.features, screen.f.session->hooks()));
    screen.shell.setHealthKit(bridge);
    QQuickItem *root = screen.load(QStringLiteral("LoginView.qml"));
    QVERIFY(root);
    const QString title = QStringLiteral("Apple-Health-Freigabe öffnen");
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = visibleButton(root, title)));
    // Scrolled to the end, where the section's button is, and tapped.
    QQuickItem *flick = findMatching(root, [](QQuickItem *item) { return item->inherits("QQuickFlickable"); });
    QVERIFY(flick);
    flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
    QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
    const QRectF window(QPointF(0, 0), screen.window.size());
    QVERIFY(window.contains(button->mapRectToScene(button->boundingRect())));
    QTest::mouseClick(&screen.window, Qt::LeftButton, {},
                      button->mapToScene(button->boundingRect().center()).toPoint());
    const QString said = QStringLiteral("HealthKit-Freigabe und Sync erfolgen auf dem ausgewählten Master-Gerät");
    QCOMPARE(screen.f.store->status(), said);
    QQuickItem *section = button;
    while (section && !QString::fromLatin1(section->metaObject()->className()).startsWith(u"HealthKitAuthorizationContent"))
        section = section->parentItem();
    QVERIFY(section);
    QQuickItem *note = nullptr;
    QTRY_VERIFY((note = findMatching(section, [&](QQuickItem *item) {
                     return item->isVisible() && item->property("text").toString() == said
                         && !item->inherits("QQuickAbstractButton");
                 })));
    // Where it sits once the layout has taken it in: before that it stands unwrapped at the
    // section's top.
    QVERIFY(QQuickTest::qWaitForPolish(&screen.window));
    QVERIFY(window.contains(note->mapRectToScene(note->boundingRect())));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestShellScreens::viewModelsGolden_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("viewModel");
    QTest::newRow("sign-in") << false << "login";
    QTest::newRow("open consent") << true << "root";
}

// What the sign-in screen and the window's root hand QML, against their golden files.
void TestShellScreens::viewModelsGolden()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, viewModel);
    Screen screen(signedIn);
    // The window's other lists (tabs, menu, sections) under the model tester as well.
    testModels(&screen.shell);
    verifyViewModel(screen.shell.property(viewModel.toLatin1().constData()).value<QObject *>(), goldenFile(viewModel));
}

// The first frame waits for no font: before it the window holds the mark and no text; the words
// follow once it is out, and with them the splash's name for a screen reader (the first Accessible
// of a window looks the accessibility plugins up). The mark is painted: the green ring, the navy
// disc, the mint pulse line.
void TestShellScreens::splashShowsTheMarkFirst()
{
    SessionFixture f;
    ManualClock clock;
    AppShell shell(*f.store, *f.session, *f.settings, clock);
    AppEnvironment::set(&shell);
    const auto reset = qScopeGuard([] { AppEnvironment::set(nullptr); });
    problems.clear();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    shell.splash()->awaitFirstFrame(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QVERIFY(window);
    QQuickItem *root = window->contentItem();
    const auto isText = [](QQuickItem *item) { return item->inherits("QQuickText"); };
    const auto accessibleNames = [window] {
        QStringList names;
        for (const QObject *object : window->findChildren<QObject *>()) {
            if (object->inherits("QQuickAccessibleAttached"))
                names << object->property("name").toString();
        }
        return names;
    };
    QVERIFY(!shell.splash()->drawn());
    auto *logo = qobject_cast<LaunchLogo *>(
        findMatching(root, [](QQuickItem *item) { return qobject_cast<LaunchLogo *>(item) != nullptr; }));
    QVERIFY(logo);
    QVERIFY(!findMatching(root, isText));
    QCOMPARE(accessibleNames(), QStringList());

    QTRY_VERIFY(shell.splash()->drawn());
    for (const QString &words : {SplashController::productName(), SplashController::tagline()}) {
        QTRY_VERIFY2(findMatching(root, [&](QQuickItem *item) {
            return isText(item) && item->isVisible() && item->property("text").toString() == words;
        }), qPrintable(words));
    }
    QVERIFY(accessibleNames().contains(SplashController::accessibleName()));

    const QImage frame = window->grabWindow();
    const QPointF centre = logo->mapToScene(QPointF(logo->width() / 2, logo->height() / 2));
    const qreal inner = logo->width() * 0.74;
    const auto colourAt = [&](qreal dx, qreal dy) {
        const qreal scale = frame.devicePixelRatio();
        return QColor(frame.pixel(qRound((centre.x() + dx) * scale), qRound((centre.y() + dy) * scale))).rgb();
    };
    QCOMPARE(colourAt(logo->width() * 0.43, 0), AppColors::accentGreen().rgb());
    QCOMPARE(colourAt(0, -inner * 0.4), AppColors::launchNavy().rgb());
    // On the line's flat start, a quarter into the inner disc.
    QCOMPARE(colourAt(-inner * 0.25, inner * 0.04), AppColors::accentMint().rgb());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

namespace {

// A control made from QML text in a shown window of the current theme.
struct Control
{
    explicit Control(const QByteArray &qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Brevaro.Ui\n" + qml, QUrl());
        item.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!item) {
            qWarning() << component.errorString();
            return;
        }
        applyPalette(window, appPalette(AppColors::theme()));
        item->setParentItem(window.contentItem());
        window.resize(300, 400);
        window.show();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
};

} // namespace

// An open combo box shows its current (highlighted) item readable in either theme; a menu the same.
void TestShellScreens::listItemsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestShellScreens::listItemsReadable()
{
    QFETCH(bool, dark);
    const ColorTheme theme = dark ? ColorTheme::dark : ColorTheme::light;
    applyColorTheme(theme);
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    Control control("ComboBox { width: 200; model: [\"System\", \"Dunkel\", \"Hell\"]; currentIndex: 1 }");
    QVERIFY(control.item && QTest::qWaitForWindowExposed(&control.window));
    auto *popup = control.item->property("popup").value<QObject *>();
    QVERIFY(popup);
    popup->setProperty("visible", true);
    QQuickItem *highlighted = nullptr;
    QTRY_VERIFY((highlighted = findMatching(control.window.contentItem(), [](QQuickItem *item) {
                     return item->inherits("QQuickItemDelegate") && item->isVisible() && item->property("highlighted").toBool();
                 })));
    QCOMPARE(highlighted->property("text").toString(), QStringLiteral("Dunkel"));
    const QColor face = colorOf(highlighted, "background");
    QVERIFY(face.isValid());
    const double ratio = contrast(colorOf(highlighted, "contentItem"), over(face, appPalette(theme).color(QPalette::Base)));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
}

// A lone "&" in any control's text is found (Qt shows it as a shortcut mark); "&&" is a shown "&".
void TestShellScreens::shortcutMarks_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("marked");
    for (const char *type : {"Button", "ToolButton", "TabButton", "ItemDelegate", "CheckBox", "MenuItem"}) {
        QTest::addRow("%s lone", type) << QByteArray(type) + " { text: \"Senden & anpassen\" }" << true;
        QTest::addRow("%s escaped", type) << QByteArray(type) + " { text: \"Senden && anpassen\" }" << false;
    }
}

void TestShellScreens::shortcutMarks()
{
    QFETCH(QByteArray, control);
    QFETCH(bool, marked);
    Control shown("Column { " + control + " }");
    QVERIFY(shown.item && QTest::qWaitForWindowExposed(&shown.window));
    QCOMPARE(noShortcutMarks(*shown.window.contentItem()).has_value(), marked);
}

// A wrapping text whose word is longer than its line breaks that word inside: found. Compounds
// break at their hyphen, addresses where a zero-width space allows it, and a text that shrinks to
// fit or breaks anywhere on purpose is left alone.
void TestShellScreens::wordsBrokenInside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("broken");
    QTest::newRow("long word") << QByteArray("text: \"Herzfrequenzvariabilität\"") << true;
    QTest::newRow("long address") << QByteArray("text: \"jonas.weber@brevaro.demo\"") << true;
    QTest::newRow("address with a break") << QByteArray("text: \"jonas.weber@\\u200bbrevaro.demo\"") << false;
    QTest::newRow("compound") << QByteArray("text: \"Schlafapnoe-Frühwarnung\"") << false;
    QTest::newRow("words") << QByteArray("text: \"Blutdruck systolisch und diastolisch\"") << false;
    QTest::newRow("shrinks to fit") << QByteArray("text: \"Herzfrequenzvariabilität\"; height: 40; fontSizeMode: Text.Fit; "
                                                  "minimumPixelSize: 6") << false;
    QTest::newRow("breaks anywhere") << QByteArray("text: \"Herzfrequenzvariabilität\"; wrapMode: Text.WrapAnywhere")
                                     << false;
    QTest::newRow("overflows") << QByteArray("text: \"Herzfrequenzvariabilität\"; wrapMode: Text.WordWrap") << true;
}

void TestShellScreens::wordsBrokenInside()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, broken);
    if (!text.contains("wrapMode"))
        text += "; wrapMode: Text.Wrap";
    Control shown("Column { Label { width: 125; font.pixelSize: 13; " + text + " } }");
    QVERIFY(shown.item && QTest::qWaitForWindowExposed(&shown.window));
    const std::optional<QString> fault = textsFit(*shown.window.contentItem());
    QVERIFY2(fault.has_value() == broken, qPrintable(fault.value_or(QStringLiteral("nichts gefunden"))));
}

// A disabled control looks disabled, in either theme, whatever its kind: no accent face, no tint,
// no ink of its own. Enabled, the same controls keep their look.
void TestShellScreens::disabledLooksDisabled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("looksDisabled");
    for (const bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        QTest::addRow("%s prominent", theme) << dark << QByteArray("Button { highlighted: true; text: \"Woche erstellen\" }")
                                             << true;
        QTest::addRow("%s plain", theme) << dark << QByteArray("Button { text: \"Plan beenden\" }") << true;
        QTest::addRow("%s prominent with symbol", theme)
            << dark << QByteArray("ProminentButton { symbol: \"sparkles\"; text: \"Woche erstellen\" }") << true;
        QTest::addRow("%s tinted", theme)
            << dark << QByteArray("TintedButton { tint: AppColors.urgentRed; text: \"Woche löschen\" }") << true;
        QTest::addRow("%s red for every state", theme)
            << dark << QByteArray("Button { palette.buttonText: \"#d70015\"; text: \"Woche löschen\" }") << false;
        QTest::addRow("%s white content of its own", theme)
            << dark
            << QByteArray("Button { highlighted: true; text: \"Woche erstellen\"; "
                          "contentItem: Label { text: \"Woche erstellen\"; color: \"white\" } }")
            << false;
        QTest::addRow("%s green face of its own", theme)
            << dark << QByteArray("Button { palette.button: AppColors.accentGreen; text: \"Senden\" }") << false;
    }
}

void TestShellScreens::disabledLooksDisabled()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, control);
    QFETCH(bool, looksDisabled);
    applyColorTheme(dark ? ColorTheme::dark : ColorTheme::light);
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    control.insert(control.indexOf('{') + 1, " id: first; enabled: false;");
    Control shown("Column { property alias on: first.enabled\n" + control + " }");
    QVERIFY(shown.item && QTest::qWaitForWindowExposed(&shown.window));
    const std::optional<QString> fault = disabledLookDisabled(*shown.window.contentItem());
    QVERIFY2(fault.has_value() != looksDisabled, qPrintable(fault.value_or(QStringLiteral("sieht bedienbar aus"))));
    // Enabled, nothing is asked of it.
    shown.item->setProperty("on", true);
    QVERIFY(!disabledLookDisabled(*shown.window.contentItem()));
}

// A message dialog, a menu, a combo box's list and a tool tip shown before the theme changes take the
// new theme at once, face and text, as the screen behind them does.
void TestShellScreens::popupsFollowTheTheme_data()
{
    QTest::addColumn<bool>("toDark");
    QTest::addColumn<QByteArray>("control");
    for (const bool toDark : {true, false}) {
        const char *change = toDark ? "to dark" : "to light";
        QTest::addRow("dialog %s", change)
            << toDark
            << QByteArray("Dialog { title: \"Brevaro\"; width: 260; contentItem: Label { text: \"Keine Verbindung\" }\n"
                          "  footer: DialogButtonBox { Button { text: \"OK\" } } }");
        QTest::addRow("menu %s", change)
            << toDark << QByteArray("Menu { MenuItem { text: \"Schnarchen\" } MenuItem { text: \"Husten\" } }");
        QTest::addRow("combo box list %s", change)
            << toDark << QByteArray("ComboBox { model: [\"System\", \"Dunkel\", \"Hell\"] }");
        QTest::addRow("tool tip %s", change) << toDark << QByteArray("ToolTip { text: \"Aktualisieren\" }");
    }
}

void TestShellScreens::popupsFollowTheTheme()
{
    QFETCH(bool, toDark);
    QFETCH(QByteArray, control);
    const ColorTheme from = toDark ? ColorTheme::light : ColorTheme::dark;
    const ColorTheme to = toDark ? ColorTheme::dark : ColorTheme::light;
    applyColorTheme(from);
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    control.insert(control.indexOf('{') + 1, " id: shown;");
    // A combo box's list is its popup; the others are popups themselves.
    const QByteArray popupOf = control.startsWith("ComboBox") ? "shown.popup" : "shown";
    Control shown("Item { width: 300; height: 400; property QtObject popup: " + popupOf + "\n" + control + " }");
    QVERIFY(shown.item && QTest::qWaitForWindowExposed(&shown.window));
    auto *popup = shown.item->property("popup").value<QObject *>();
    QVERIFY(popup);
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(content && content->parentItem());
    QQuickItem *face = popup->property("background").value<QQuickItem *>();
    QVERIFY(face);
    const QPalette before = appPalette(from);
    const QPalette after = appPalette(to);
    // The face is one of the palette's surfaces; the texts are in its ink.
    const auto faceIs = [&](const QPalette &palette) {
        const QRgb color = face->property("color").value<QColor>().rgb();
        return color == palette.color(QPalette::Window).rgb() || color == palette.color(QPalette::ToolTipBase).rgb()
            || color == palette.color(QPalette::Base).rgb();
    };
    QVERIFY(faceIs(before));
    applyColorTheme(to);
    QTRY_VERIFY2(faceIs(after), qPrintable(face->property("color").value<QColor>().name()));
    QList<QQuickItem *> texts;
    collectTexts(content->parentItem(), texts);
    QVERIFY(!texts.isEmpty());
    for (const QQuickItem *text : std::as_const(texts)) {
        const QColor ink = text->property("color").value<QColor>();
        QVERIFY2(contrast(ink, after.color(QPalette::Window)) >= 4.5,
                 qPrintable(text->property("text").toString() + u' ' + ink.name()));
    }
}

// The screen checks find what a user cannot read or sees cut, in symbols, fields, cards and
// surfaces as in texts, and leave alone what the design draws on purpose.
void TestShellScreens::looksChecked_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("faulty");
    const QByteArray darkCard = "Rectangle { width: 200; height: 60; color: \"#1d1d1e\"; ";
    QTest::newRow("black symbol on a dark card")
        << "readable" << true << darkCard + "SymbolIcon { glyph: Symbols.glyph(\"arrow.clockwise\"); color: \"black\" } }"
        << true;
    QTest::newRow("symbol in its default ink on a dark card")
        << "readable" << true << darkCard + "SymbolIcon { glyph: Symbols.glyph(\"arrow.clockwise\") } }" << false;
    QTest::newRow("light red label on the dark button face")
        << "readable" << true << QByteArray("TintedButton { tint: \"#e53935\"; text: \"Abmelden\" }") << true;
    QTest::newRow("deep red label on the dark button face")
        << "readable" << true << QByteArray("TintedButton { tint: \"#d70015\"; text: \"Woche löschen\" }") << true;
    QTest::newRow("urgent red label on the dark button face")
        << "readable" << true << QByteArray("TintedButton { tint: AppColors.urgentRed; text: \"Abmelden\" }") << false;
    QTest::newRow("urgent red label on the light button face")
        << "readable" << false << QByteArray("TintedButton { tint: AppColors.urgentRed; text: \"Abmelden\" }") << false;
    QTest::newRow("white on a green button")
        << "readable" << true << QByteArray("Button { highlighted: true; text: \"Speichern\" }") << false;
    QTest::newRow("accent green on the page grey")
        << "readable" << false
        << QByteArray("Rectangle { width: 200; height: 40; color: \"#f2f2f7\"; Label { text: \"Bearbeiten\"; "
                      "color: AppColors.accentGreen } }")
        << false;
    QTest::newRow("white text on a light tooltip")
        << "readable" << true
        << QByteArray("Rectangle { width: 200; height: 40; color: \"#eef4f4f6\"; Label { text: \"8.412 Schritte\" } }")
        << true;
    // Cut by a pixel at the window's bottom edge (the window is 400 px high, the column starts at 20).
    const QByteArray atTheEdge = "Item { width: 260; height: 381; ";
    QTest::newRow("pale text cut by a pixel at the window's edge")
        << "readable" << false
        << atTheEdge + "Label { anchors.bottom: parent.bottom; text: \"Verbunden\"; color: \"#f4f4f4\" } }" << true;
    // The screen behind a sheet: the dimming layer covers the window, the sheet's opaque panel the text.
    QTest::newRow("text cut by a pixel at the window's edge behind a sheet")
        << "readable" << false
        << atTheEdge + "Label { anchors.bottom: parent.bottom; text: \"Verbunden\" } "
           "Rectangle { x: -20; y: -20; width: 300; height: 400; color: \"#66000000\" } "
           "Rectangle { x: -20; y: 200; width: 300; height: 200; color: \"white\" } }"
        << false;
    QTest::newRow("light map ground in the dark theme")
        << "surfaces" << true << QByteArray("Rectangle { width: 300; height: 200; color: \"#e9eee9\" }") << true;
    QTest::newRow("dark map ground in the dark theme")
        << "surfaces" << true << QByteArray("Rectangle { width: 300; height: 200; color: \"#1f2622\" }") << false;
    QTest::newRow("light map ground in the light theme")
        << "surfaces" << false << QByteArray("Rectangle { width: 300; height: 200; color: \"#e9eee9\" }") << false;
    QTest::newRow("green button in the dark theme")
        << "surfaces" << true << QByteArray("Button { highlighted: true; width: 200; text: \"Speichern\" }") << false;
    QTest::newRow("choice cut in its box")
        << "fit" << false << QByteArray("ComboBox { width: 90; model: [\"Garmin Connect\"] }") << true;
    QTest::newRow("choice whole in its box")
        << "fit" << false << QByteArray("ComboBox { width: 220; model: [\"Garmin Connect\"] }") << false;
    QTest::newRow("value past its card")
        << "fit" << false
        << QByteArray("Rectangle { width: 100; height: 40; color: \"white\"; Label { text: \"13,5 Atemzüge/min\"; "
                      "font.pixelSize: 17 } }")
        << true;
    QTest::newRow("value inside its card")
        << "fit" << false
        << QByteArray("Rectangle { width: 200; height: 40; color: \"white\"; Label { text: \"13,5 Atemzüge/min\"; "
                      "font.pixelSize: 17 } }")
        << false;
    QTest::newRow("heading under the button beside it")
        << "apart" << false
        << QByteArray("Item { width: 200; height: 40; Label { text: \"PERSÖNLICHE GESUNDHEITSZENTRALE\" } "
                      "ToolButton { anchors.right: parent.right; text: \"OK\" } }")
        << true;
    QTest::newRow("heading wrapped beside the button")
        << "apart" << false
        << QByteArray("Item { width: 200; height: 40; Label { width: 150; wrapMode: Text.Wrap; "
                      "text: \"PERSÖNLICHE GESUNDHEITSZENTRALE\" } ToolButton { anchors.right: parent.right; text: \"OK\" } }")
        << false;
    QTest::newRow("row of a sideways list")
        << "fit" << false
        << QByteArray("Rectangle { width: 100; height: 40; color: \"white\"; Flickable { anchors.fill: parent; "
                      "contentWidth: 400; Label { text: \"13,5 Atemzüge/min\"; font.pixelSize: 17 } } }")
        << false;
}

void TestShellScreens::looksChecked()
{
    QFETCH(QString, check);
    QFETCH(bool, dark);
    QFETCH(QByteArray, qml);
    QFETCH(bool, faulty);
    applyColorTheme(dark ? ColorTheme::dark : ColorTheme::light);
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    Control shown("Column { x: 20; y: 20; " + qml + " }");
    QVERIFY(shown.item && QTest::qWaitForWindowExposed(&shown.window));
    QQuickItem &window = *shown.window.contentItem();
    const std::optional<QString> fault = check == u"readable" ? textsReadable(window)
        : check == u"surfaces"                                 ? surfacesFollowTheme(window)
        : check == u"apart"                                    ? textsApart(window)
                                                               : textsFit(window);
    QVERIFY2(fault.has_value() == faulty, qPrintable(fault.value_or(QStringLiteral("nichts gefunden"))));
}

BREVARO_TEST_MAIN(TestShellScreens)

} // namespace brevaro::test

#include "tst_shellscreens.moc"
