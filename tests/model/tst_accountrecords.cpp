/*
 * Table-driven tests for account, profile, settings, status and sleep-sound records: decode rows
 * read JSON and compare what is written back, write rows encode a record value and compare its
 * JSON, and a third table checks which sound classifications an event offers. The fixture builders
 * return a fresh object on each call, and with and without work on copies, so each row derives its
 * variant from a base without changing the base for later rows. Each _data slot fills the table
 * and its slot of the same name runs the shared row check on each row in turn.
 */
#include "RecordTables.h"

#include "model/AccountRecords.h"
#include "model/Iso8601.h"
#include "model/ProfileRecords.h"
#include "model/StatusRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QtTest>

namespace brevaro::test {

namespace {

// The full server configuration; the first decode row counts these as all 19 keys. It is also
// reused as the admin capabilities, so one removed key is tested in both places and the failure
// path is prefixed with authConfig or capabilities.
QJsonObject authConfig()
{
    return QJsonObject{{"instance_name", "Brevaro"},
                       {"microsoft_login_enabled", true},
                       {"microsoft_configured", true},
                       {"apple_login_enabled", false},
                       {"apple_web_configured", false},
                       {"apple_native_configured", true},
                       {"google_login_enabled", false},
                       {"google_configured", false},
                       {"password_login_enabled", true},
                       {"password_registration_enabled", false},
                       {"passkey_login_enabled", true},
                       {"passkey_configured", true},
                       {"magic_link_enabled", false},
                       {"magic_link_configured", false},
                       {"device_approval_enabled", false},
                       {"push_notifications_enabled", true},
                       {"apns_configured", true},
                       {"demo_mode", false},
                       {"default_theme", "system"}};
}

QJsonObject user()
{
    // display_name is required: the row that removes it expects the detail "Feld displayName
    // fehlt".
    return QJsonObject{{"id", "u1"}, {"email", "ada@example.org"}, {"display_name", "Ada"}};
}

// Takes the configuration as a parameter so rows can put a modified copy into an otherwise
// unchanged session check.
QJsonObject authMe(const QJsonObject &config)
{
    return QJsonObject{{"authenticated", true}, {"user", user()},  {"microsoft_ready", true},
                       {"demo_mode", false},    {"auth_config", config}};
}

QJsonObject profile()
{
    // Most values differ from the defaults shown by the start profile write row, so a field that
    // is dropped and defaulted during a read would show up as a difference in the round trip.
    // height_cm may be fractional, while a fractional birth_year must fail.
    return QJsonObject{{"user_id", "u1"},
                       {"birth_year", 1985},
                       {"biological_sex", "female"},
                       {"fitness_alias", "Blitz"},
                       {"goal", "10 km laufen"},
                       {"training_level", "intermediate"},
                       {"dietary_preferences", "vegetarisch"},
                       {"height_cm", 172.5},
                       {"calorie_target", 2100},
                       {"protein_target", 90},
                       {"carb_target", 250},
                       {"fat_target", 70},
                       {"ai_data_consent", true},
                       {"sleep_audio_enabled", true},
                       {"sleep_audio_start_time", "23:00"},
                       {"sleep_audio_end_time", "07:30"},
                       {"sleep_audio_detection_mode", "ai"},
                       {"sleep_audio_upload_unknown", false},
                       {"sleep_audio_retain_recordings", true},
                       {"sleep_audio_recording_consent", true},
                       {"sleep_audio_retention_days", 14}};
}

QJsonObject appSettings()
{
    // microsoft_allowed_domain is an empty string, yet removing the key fails: a present empty
    // value counts as given, an absent key does not.
    return QJsonObject{{"instance_name", "Brevaro"},
                       {"microsoft_login_enabled", true},
                       {"apple_login_enabled", false},
                       {"google_login_enabled", false},
                       {"password_login_enabled", true},
                       {"password_registration_enabled", false},
                       {"passkey_login_enabled", true},
                       {"magic_link_enabled", false},
                       {"device_approval_enabled", false},
                       {"groups_enabled", true},
                       {"allow_user_group_creation", false},
                       {"auto_group_by_domain", true},
                       {"auto_group_by_login_type", false},
                       {"push_notifications_enabled", true},
                       {"health_coach_ai_enabled", true},
                       {"microsoft_allowed_domain", ""},
                       {"default_theme", "dark"}};
}

// The object is taken by value, so the caller's fixture stays intact; removing a key that is not
// there leaves the copy unchanged.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

// insert replaces an existing key, so calls can be nested to build a variant. Inserting
// QJsonValue::Null keeps the key with a null value, which the decoder reports as "Wert … fehlt"
// rather than the "Feld … fehlt" of a removed key.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

SleepAudioEventUpload upload()
{
    // Positional initialisation in the order the JSON keys are written, ending with the pause
    // candidate 0 and two empty clip fields. The sound without clip row shows that the empty clip
    // fields are left out of the JSON while the zero pause is written. The parsed time is
    // dereferenced without a check, so the text must parse.
    return {*parseIso8601("2024-05-01T01:30:00Z"), 2.5, "snoring", 0.8, "fuzzy", 41, 55, 0.12, 0, {}, {}};
}

SleepAudioEvent eventWithPause(std::optional<double> seconds)
{
    // Only the pause candidate matters to offeredFor here; every other field keeps its default.
    SleepAudioEvent event;
    event.pauseCandidateSeconds = seconds;
    return event;
}

} // namespace

class AccountRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        // Expected column empty means the written JSON must equal the input after canonical
        // parsing.
        addReadColumns();
        const QJsonObject config = authConfig();

        // The extra login_hint key is dropped on reading, so the expected text is the session
        // check without it while the input has it.
        QTest::newRow("session check with all 19 configuration keys")
            << readerOf<AuthMeResponse>() << jsonText(authMe(with(config, "login_hint", "x"))) << jsonText(authMe(config))
            << "";
        // The failure detail names the nested path in camelCase (authConfig.defaultTheme), not the
        // snake_case JSON key.
        QTest::newRow("configuration without default_theme")
            << readerOf<AuthMeResponse>() << jsonText(authMe(without(config, "default_theme"))) << QByteArray()
            << "Feld authConfig.defaultTheme fehlt";
        QTest::newRow("configuration without magic_link_configured")
            << readerOf<AuthMeResponse>() << jsonText(authMe(without(config, "magic_link_configured"))) << QByteArray()
            << "Feld authConfig.magicLinkConfigured fehlt";
        // When signed out, user and auth_config may be missing and a null apple_ready counts as
        // absent; none of the three is written back.
        QTest::newRow("signed out, apple_ready null")
            << readerOf<AuthMeResponse>()
            << R"({"authenticated":false,"microsoft_ready":false,"apple_ready":null,"demo_mode":true})"_ba
            << R"({"authenticated":false,"microsoft_ready":false,"demo_mode":true})"_ba << "";

        const QByteArray ada = jsonText(user());
        // The camel-case key displayName is accepted on reading, but the record is written with
        // display_name, so the expected text is the snake_case fixture.
        QTest::newRow("user, camel-case key")
            << readerOf<TorvaneUser>() << R"({"id":"u1","email":"ada@example.org","displayName":"Ada"})"_ba << ada << "";
        // role, tenant_id and created_at are kept through the round trip, as the empty expected
        // column requires the output to match the input.
        QTest::newRow("user with role and tenant")
            << readerOf<TorvaneUser>()
            << jsonText(with(with(with(user(), "role", "admin"), "tenant_id", "t1"), "created_at", "2024-01-01T00:00:00Z"))
            << QByteArray() << "";
        QTest::newRow("user without display name")
            << readerOf<TorvaneUser>() << jsonText(without(user(), "display_name")) << QByteArray()
            << "Feld displayName fehlt";

        const QJsonObject session{{"access_token", "at"}, {"token_type", "bearer"},
                                  {"expires_at", "2024-06-01T00:00:00Z"}, {"user", user()}};
        QTest::newRow("session") << readerOf<MobileExchangeResponse>() << jsonText(session) << QByteArray() << "";
        // The next three rows show the three kinds of detail: a missing key gives "Feld X fehlt",
        // a null value "Wert X fehlt", a value of the wrong JSON type "Falscher Datentyp bei X".
        QTest::newRow("session without expires_at")
            << readerOf<MobileExchangeResponse>() << jsonText(without(session, "expires_at")) << QByteArray()
            << "Feld expiresAt fehlt";
        QTest::newRow("session, user null")
            << readerOf<MobileExchangeResponse>() << jsonText(with(session, "user", QJsonValue::Null)) << QByteArray()
            << "Wert user fehlt";
        // expires_at must be given as text; a number is rejected as the wrong type.
        QTest::newRow("session, expires_at a number")
            << readerOf<MobileExchangeResponse>() << jsonText(with(session, "expires_at", 1717200000)) << QByteArray()
            << "Falscher Datentyp bei expiresAt";
        QTest::newRow("magic link, demo link")
            << readerOf<MagicLinkResponse>() << R"({"status":"sent","detail":"d","demo_link":"https://x/y"})"_ba
            << QByteArray() << "";

        const QJsonObject envelope{{"user", user()}, {"profile", profile()}, {"openai_ready", true},
                                   {"openai_model", "gpt"}};
        QTest::newRow("profile") << readerOf<ProfileEnvelope>() << jsonText(envelope) << QByteArray() << "";
        QTest::newRow("profile without retention days")
            << readerOf<ProfileEnvelope>()
            << jsonText(with(envelope, "profile", without(profile(), "sleep_audio_retention_days"))) << QByteArray()
            << "Feld profile.sleepAudioRetentionDays fehlt";
        // "*" accepts any decoding failure without fixing its wording; an integer field given
        // 1985.5 must fail.
        QTest::newRow("profile, birth year with a fraction")
            << readerOf<UserProfile>() << jsonText(with(profile(), "birth_year", 1985.5)) << QByteArray() << "*";

        const QJsonObject targets{{"calories_kcal", 2000}, {"protein_g", 90}, {"carbs_g", 250}, {"fat_g", 70},
                                  {"basis", "Mifflin-St Jeor"}};
        QTest::newRow("recalculated targets")
            << readerOf<NutritionTargetUpdate>() << jsonText(QJsonObject{{"profile", profile()}, {"targets", targets}})
            << QByteArray() << "";
        QTest::newRow("target with a fraction")
            << readerOf<NutritionTargetRecommendation>() << jsonText(with(targets, "calories_kcal", 2000.5))
            << QByteArray() << "*";

        const QJsonObject admin{{"settings", appSettings()}, {"capabilities", config}, {"apns_configured", true},
                                {"smtp_configured", false}, {"google_configured", false}};
        QTest::newRow("admin settings") << readerOf<AdminSettingsEnvelope>() << jsonText(admin) << QByteArray() << "";
        QTest::newRow("capabilities without magic_link_configured")
            << readerOf<AdminSettingsEnvelope>()
            << jsonText(with(admin, "capabilities", without(config, "magic_link_configured"))) << QByteArray()
            << "Feld capabilities.magicLinkConfigured fehlt";
        QTest::newRow("settings without microsoft_allowed_domain")
            << readerOf<AdminSettingsEnvelope>()
            << jsonText(with(admin, "settings", without(appSettings(), "microsoft_allowed_domain"))) << QByteArray()
            << "Feld settings.microsoftAllowedDomain fehlt";

        const QJsonObject event{{"id", "e1"},
                                {"recorded_at", "2024-05-01T01:30:00Z"},
                                {"duration_seconds", 2.5},
                                {"classification", "snoring"},
                                {"confidence", 0.8},
                                {"detection_mode", "fuzzy"},
                                {"average_db", 41},
                                {"peak_db", 55},
                                {"zero_crossing_rate", 0.12},
                                {"has_audio", true}};
        // The list reader prefixes an element's failure path with its position, as "Index
        // 0.hasAudio" in the next row; optional sound fields left out are not written back.
        QTest::newRow("sound events, optionals missing")
            << listReaderOf<SleepAudioEvent>() << "[" + jsonText(event) + "]" << QByteArray() << "";
        QTest::newRow("sound event without has_audio")
            << listReaderOf<SleepAudioEvent>() << "[" + jsonText(without(event, "has_audio")) + "]" << QByteArray()
            << "Feld Index 0.hasAudio fehlt";

        // Every status field is optional, so an empty object decodes and is written back as an
        // empty object.
        QTest::newRow("status, empty object") << readerOf<APIStatus>() << "{}"_ba << QByteArray() << "";
        QTest::newRow("status word only") << readerOf<APIStatus>() << R"({"status":"ok"})"_ba << QByteArray() << "";
        // The unknown key x is dropped, so the expected output holds only status and imported.
        QTest::newRow("status and count") << readerOf<APIStatus>() << R"({"status":"ok","imported":3,"x":1})"_ba
                                          << R"({"status":"ok","imported":3})"_ba << "";
        // An empty body is not JSON and a list is not an object; both must fail in some way.
        QTest::newRow("status, empty body") << readerOf<APIStatus>() << QByteArray("") << QByteArray() << "*";
        QTest::newRow("status, not an object") << readerOf<APIStatus>() << "[]"_ba << QByteArray() << "*";
        QTest::newRow("status, count as text") << readerOf<APIStatus>() << R"({"imported":"3"})"_ba << QByteArray()
                                               << "Falscher Datentyp bei imported";
        QTest::newRow("status, count with a fraction")
            << readerOf<APIStatus>() << R"({"imported":2.5})"_ba << QByteArray() << "*";
        QTest::newRow("authorization address null")
            << readerOf<ConnectorAuthorization>() << R"({"authorization_url":null})"_ba << QByteArray()
            << "Wert authorizationUrl fehlt";
    }

    void decode() { checkReadRow(); }

    void write_data()
    {
        // Password login and registration write a client key of ios that is not among the values
        // passed in.
        addWriteColumns();
        QTest::newRow("password login") << writerOf(PasswordLogin{"ada@example.org", "geheim"})
                                        << R"({"email":"ada@example.org","password":"geheim","client":"ios"})"_ba;
        QTest::newRow("registration")
            << writerOf(PasswordRegistration{"ada@example.org", "geheim", "Ada"})
            << R"({"email":"ada@example.org","password":"geheim","display_name":"Ada","client":"ios"})"_ba;
        // An empty display name is written as an empty string, not left out; the same holds for
        // the empty MFA code in the last row.
        QTest::newRow("apple sign-in without a name")
            << writerOf(AppleNativeLogin{"code", "token", "nonce", {}})
            << R"({"authorization_code":"code","identity_token":"token","nonce":"nonce","display_name":""})"_ba;
        QTest::newRow("code exchange") << writerOf(MobileCodeRequest{"c", "s", "v"})
                                       << R"({"code":"c","state":"s","code_verifier":"v"})"_ba;
        // A default-constructed profile shows the defaults written: beginner level, sleep window
        // from 22:30 to 08:00, fuzzy detection and 7 retention days, with zero or empty everywhere
        // else.
        QTest::newRow("start profile")
            << writerOf(UserProfile{})
            << R"({"user_id":"","birth_year":0,"biological_sex":"","fitness_alias":"","goal":"",
                 "training_level":"beginner","dietary_preferences":"","height_cm":0,"calorie_target":0,
                 "protein_target":0,"carb_target":0,"fat_target":0,"ai_data_consent":false,
                 "sleep_audio_enabled":false,"sleep_audio_start_time":"22:30","sleep_audio_end_time":"08:00",
                 "sleep_audio_detection_mode":"fuzzy","sleep_audio_upload_unknown":false,
                 "sleep_audio_retain_recordings":false,"sleep_audio_recording_consent":false,
                 "sleep_audio_retention_days":7})"_ba;
        // The settings value comes from decoding the fixture, so this row checks that writing
        // reproduces exactly the keys reading accepts.
        QTest::newRow("settings") << writerOf(json::decode<AppSettings>(jsonText(appSettings())))
                                  << jsonText(appSettings());

        // The closing brace is left off so that the next two rows can finish the object with
        // either a brace alone or the two clip keys.
        const QByteArray sound = R"({"recorded_at":"2024-05-01T01:30:00Z","duration_seconds":2.5,
            "classification":"snoring","confidence":0.8,"detection_mode":"fuzzy","average_db":41,"peak_db":55,
            "zero_crossing_rate":0.12,"pause_candidate_seconds":0)";
        QTest::newRow("sound without clip") << writerOf(upload()) << sound + "}";
        SleepAudioEventUpload withClip = upload();
        withClip.audioBase64 = QStringLiteral("UklGRg==");
        withClip.audioContentType = QStringLiteral("audio/wav");
        QTest::newRow("sound with clip")
            << writerOf(withClip) << sound + R"(,"audio_base64":"UklGRg==","audio_content_type":"audio/wav"})";

        QTest::newRow("source reset") << writerOf(SourceReset{"apple_health"}) << R"({"source":"apple_health"})"_ba;
        QTest::newRow("group join") << writerOf(GroupJoinRequest{"ABC123"}) << R"({"join_code":"ABC123"})"_ba;
        QTest::newRow("garmin without MFA code")
            << writerOf(GarminConnectCredentials{"ada@example.org", "geheim", {}})
            << R"({"email":"ada@example.org","password":"geheim","mfa_code":""})"_ba;
    }

    void write() { checkWriteRow(); }

    void offeredClassifications_data()
    {
        // A double column cannot hold an absent value, so a negative number stands for no pause
        // candidate and is turned into nullopt before the call.
        QTest::addColumn<double>("pauseSeconds"); // negative: no candidate
        QTest::addColumn<bool>("offersPause");
        QTest::newRow("no candidate") << -1.0 << false;
        // The pause choice is offered from 10 seconds on: 9.5 seconds gives none, 10 seconds
        // inclusive gives one.
        QTest::newRow("9.5 seconds") << 9.5 << false;
        QTest::newRow("10 seconds") << 10.0 << true;
    }

    void offeredClassifications()
    {
        QFETCH(double, pauseSeconds);
        QFETCH(bool, offersPause);
        // The five base classifications come first, breathing_pause is appended only when offered,
        // and ignore is always last, so the comparison also fixes the order.
        QStringList expected{"snoring", "cough", "speech", "breathing", "environment"};
        if (offersPause)
            expected << "breathing_pause";
        expected << "ignore";
        const std::vector<QString> offered = SleepAudioClassification::offeredFor(
            eventWithPause(pauseSeconds < 0 ? std::nullopt : std::optional<double>(pauseSeconds)));
        QCOMPARE(QStringList(offered.begin(), offered.end()), expected);
    }
};

BREVARO_TEST_GUILESS_MAIN(AccountRecordsTest)

} // namespace brevaro::test

#include "tst_accountrecords.moc"
