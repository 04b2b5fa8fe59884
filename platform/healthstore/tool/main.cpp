// brevaro-health: fills, lists and edits the health store on this computer.
#include "platform/healthstore/HealthMetadataText.h"
#include "platform/healthstore/HealthSeeder.h"
#include "platform/healthstore/HealthStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimeZone>

#include <cmath>
#include <cstdio>

using namespace brevaro;

namespace {

QTextStream &out()
{
    // One stdout stream shared by all commands and created on first use. Its output is buffered,
    // so the commands end with Qt::endl or flush().
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns the process exit code 1, so every command can end with "return fail(...)".
int fail(const QString &message)
{
    err() << "brevaro-health: " << message << Qt::endl;
    return 1;
}

HealthTime toHealthTime(const QDateTime &dateTime)
{
    // The instant becomes milliseconds since the epoch, whatever time zone the QDateTime carries.
    return HealthTime(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

std::optional<HealthTime> parseTime(const QString &text)
{
    // Accepts ISO 8601 with optional milliseconds; text that does not parse gives nullopt.
    auto dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    return toHealthTime(dateTime);
}

// "5s", "1m", "2h" or plain seconds, from one second to one hour.
std::optional<std::chrono::seconds> parseInterval(const QString &text)
{
    // Each suffix is tried in order, and at most one is removed; text without one is read as
    // seconds.
    static const std::pair<QChar, int> units[] = {{u's', 1}, {u'm', 60}, {u'h', 3600}};
    int factor = 1;
    QString number = text.trimmed();
    for (const auto &[suffix, seconds] : units)
        if (number.endsWith(suffix)) {
            factor = seconds;
            number.chop(1);
            break;
        }
    bool ok = false;
    const int value = number.toInt(&ok);
    // The upper bound 3600 / factor caps every result at one hour. "60m" gives 3600 s, "2h" fails
    // because 2 > 1, "90" gives 90 s, and "0" or "5x" fail.
    if (!ok || value < 1 || value > 3600 / factor)
        return std::nullopt;
    return std::chrono::seconds(value * factor);
}

int seed(HealthStore &store, const QCommandLineParser &parser)
{
    HealthSeedOptions options;
    bool ok = true;
    // Options change only when they were passed on the command line; otherwise HealthSeedOptions
    // keeps its own values.
    if (parser.isSet(QStringLiteral("days")))
        options.days = parser.value(QStringLiteral("days")).toInt(&ok);
    // 20 * 366 = 7320 days, the bound the message names. The check also runs when --days was not
    // passed.
    if (!ok || options.days < 1 || options.days > 20 * 366)
        return fail(QStringLiteral("--days erwartet eine Zahl von 1 bis 7320."));
    if (parser.isSet(QStringLiteral("seed")))
        options.seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
    // ok still holds the result of the days check when --seed is absent; that check has already
    // passed.
    if (!ok)
        return fail(QStringLiteral("--seed erwartet eine ganze Zahl."));
    // The history ends now unless asked otherwise, so that today's figures are not empty; a
    // phone's store holds nothing from later.
    const QDateTime now = QDateTime::currentDateTime();
    // The last day and the end time default to now; --last-day replaces only the day, and until
    // stays at now.
    options.lastDay = now.date();
    options.until = toHealthTime(now);
    if (parser.isSet(QStringLiteral("last-day"))) {
        options.lastDay = QDate::fromString(parser.value(QStringLiteral("last-day")), Qt::ISODate);
        if (!options.lastDay.isValid())
            return fail(QStringLiteral("--last-day erwartet ein Datum wie 2026-12-01."));
    }
    // Each pair links an option name to the field it fills, so both intervals are parsed and
    // checked by the same code.
    for (const auto &[name, target] : {std::pair{"heart-rate-every", &options.heartRateEvery},
                                       std::pair{"steps-every", &options.stepsEvery}}) {
        const QString key = QString::fromLatin1(name);
        if (!parser.isSet(key))
            continue;
        const auto interval = parseInterval(parser.value(key));
        if (!interval)
            return fail(QStringLiteral("--%1 erwartet eine Dauer von 1s bis 1h wie 5s oder 1m.").arg(key));
        *target = *interval;
    }
    // Prints one tab-separated count per type that seedHealthStore returns, then their sum in a
    // 64-bit total.
    const auto counts = seedHealthStore(store, options);
    qint64 total = 0;
    for (const auto &[type, count] : counts) {
        out() << type << '\t' << count << '\n';
        total += count;
    }
    out() << "Insgesamt\t" << total << Qt::endl;
    return 0;
}

int list(HealthStore &store, const QStringList &arguments, const QCommandLineParser &parser)
{
    // arguments[0] is the command itself, so with no type the counts of all types that hold
    // samples are listed.
    if (arguments.size() < 2) {
        for (const auto &type : store.types().allIdentifiers())
            if (const auto count = store.countSamples(type); count > 0)
                out() << type << '\t' << count << '\n';
        out().flush();
        return 0;
    }
    const auto type = store.types().anyType(arguments[1]);
    if (!type)
        return fail(QStringLiteral("Unbekannter Typ: %1").arg(arguments[1]));
    // Listing shows everything stored, whatever the app was allowed to read.
    const auto previous = store.authorizationStatus(*type);
    // When reading is not allowed, read access is switched on just for this query while the share
    // status keeps its previous value. Afterwards read access goes back to notDetermined.
    const bool mayRead = store.mayRead(type->identifier);
    if (!mayRead)
        store.setAuthorization(type->identifier, previous, HealthAuthorizationStatus::sharingAuthorized);
    HealthSampleQuery query;
    query.type = *type;
    // value() returns the option's default text when --limit is absent, so the limit is 50 unless
    // given.
    query.limit = parser.value(QStringLiteral("limit")).toInt();
    const auto samples = store.samples(query);
    if (!mayRead)
        store.setAuthorization(type->identifier, previous, HealthAuthorizationStatus::notDetermined);
    for (const auto &sample : samples) {
        // Columns are UUID, start, end, value, source and metadata JSON, separated by tabs.
        out() << sample.uuid.toString(QUuid::WithoutBraces) << '\t' << healthTimeToText(sample.startDate) << '\t'
              << healthTimeToText(sample.endDate) << '\t';
        // Percent is stored as a fraction and shown times 100, so 0.96 prints as "96 %".
        if (sample.type.kind == HealthObjectKind::quantity && sample.type.canonicalUnit == HealthUnit::percent())
            out() << sample.quantity * 100 << " %";
        else if (sample.type.kind == HealthObjectKind::quantity)
            out() << sample.quantity << ' ' << sample.type.canonicalUnit->text();
        else if (sample.type.kind == HealthObjectKind::category)
            out() << sample.categoryValue;
        else if (sample.workout)
            out() << "Aktivität " << sample.workout->activityType;
        // A sample without a source or metadata still fills both columns: an empty name and the
        // JSON of empty metadata.
        out() << '\t' << (sample.source ? sample.source->name : QString()) << '\t'
              << QString::fromUtf8(metadataToJson(sample.metadata ? *sample.metadata : HealthMetadata{})) << '\n';
    }
    out().flush();
    return 0;
}

int add(HealthStore &store, const QStringList &arguments, const QCommandLineParser &parser)
{
    // A unit is required even for category types, which ignore it.
    if (arguments.size() < 4)
        return fail(QStringLiteral("add TYP WERT EINHEIT [--start ZEIT] [--end ZEIT] [--source NAME]"));
    const auto type = store.types().anyType(arguments[1]);
    if (!type || (type->kind != HealthObjectKind::quantity && type->kind != HealthObjectKind::category))
        return fail(QStringLiteral("Unbekannter Mengen- oder Kategorietyp: %1").arg(arguments[1]));
    bool ok = false;
    const double value = arguments[2].toDouble(&ok);
    // Rejects values that are not finite, and category values beyond ±1000 before they are cast to
    // int.
    if (!ok || !std::isfinite(value) || (type->kind == HealthObjectKind::category && std::abs(value) > 1000))
        return fail(QStringLiteral("Ungültiger Wert: %1").arg(arguments[2]));
    const auto now = toHealthTime(QDateTime::currentDateTime());
    const auto start = parser.isSet(QStringLiteral("start")) ? parseTime(parser.value(QStringLiteral("start"))) : now;
    // Without --end the sample is an instant at its start. An unparsable --start leaves start
    // empty, and end copies that, so one check covers both.
    const auto end = parser.isSet(QStringLiteral("end")) ? parseTime(parser.value(QStringLiteral("end"))) : start;
    if (!start || !end)
        return fail(QStringLiteral("Zeiten im Format 2026-12-01T08:00:00Z angeben."));
    HealthSample sample;
    if (type->kind == HealthObjectKind::quantity) {
        const auto unit = HealthUnit::fromString(arguments[3]);
        if (!unit)
            return fail(QStringLiteral("Unbekannte Einheit: %1").arg(arguments[3]));
        // A user writes "96 %"; the store keeps percent as the fraction 0.96.
        const bool percent = *unit == HealthUnit::percent();
        if (percent && (value < 0 || value > 100))
            return fail(QStringLiteral("Prozentwerte liegen zwischen 0 und 100: %1").arg(arguments[2]));
        sample = HealthSample::makeQuantity(*type, {percent ? value / 100 : value, *unit}, *start, *end);
    } else {
        // The cast truncates toward zero: 2.7 is stored as 2.
        sample = HealthSample::makeCategory(*type, static_cast<int>(value), *start, *end);
    }
    // The source name comes from --source, whose default is "brevaro-health"; the bundle
    // identifier is fixed.
    sample.source = std::make_shared<const HealthSource>(
        HealthSource{parser.value(QStringLiteral("source")), QStringLiteral("net.quellmark.brevaro-health"), {}, {}});
    store.saveNow({sample});
    // The printed UUID is the one "delete" takes.
    out() << sample.uuid.toString(QUuid::WithoutBraces) << Qt::endl;
    return 0;
}

int remove(HealthStore &store, const QStringList &arguments)
{
    std::vector<QUuid> ids;
    // Every argument is parsed before anything is deleted, so one bad UUID leaves the store
    // unchanged.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUuid id = QUuid::fromString(arguments[i]);
        if (id.isNull())
            return fail(QStringLiteral("Keine UUID: %1").arg(arguments[i]));
        ids.push_back(id);
    }
    // Prints what deleteNow returns for the collected ids; with no UUIDs given the list is empty.
    out() << store.deleteNow(ids) << Qt::endl;
    return 0;
}

int grant(HealthStore &store, const QStringList &arguments, bool allow)
{
    const auto status = allow ? HealthAuthorizationStatus::sharingAuthorized : HealthAuthorizationStatus::sharingDenied;
    // No type, or "all", covers every identifier the store knows.
    const QStringList types = arguments.size() < 2 || arguments[1] == QLatin1String("all") ? store.types().allIdentifiers()
                                                                                            : arguments.mid(1);
    // All names are checked first, so an unknown one changes no authorization.
    for (const auto &type : types)
        if (!store.types().anyType(type))
            return fail(QStringLiteral("Unbekannter Typ: %1").arg(type));
    for (const auto &type : types)
        store.setAuthorization(type, status, status);
    const QString what = allow ? QStringLiteral("erteilt") : QStringLiteral("verweigert");
    // A single type is named in the output; a larger set is given as a count together with the
    // store's path.
    if (types.size() == 1)
        out() << QStringLiteral("Lese- und Schreibzugriff für %1 %2.").arg(types.first(), what) << Qt::endl;
    else
        out() << QStringLiteral("Lese- und Schreibzugriff für %1 Typen %2 (%3).").arg(types.size()).arg(what, store.path())
              << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevaro-health"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Füllt, zeigt und ändert den Gesundheitsspeicher.\n\n"
        "Befehle:\n"
        "  seed                      realistische Daten bis jetzt erzeugen (--days, --seed, --last-day,\n"
        "                            dicht: --heart-rate-every 5s --steps-every 1m)\n"
        "  list [TYP]                Anzahl je Typ oder die Einträge eines Typs (--limit)\n"
        "  add TYP WERT EINHEIT      einen Wert speichern, Prozent als 96 % (--start, --end, --source)\n"
        "  delete UUID...            Einträge löschen\n"
        "  grant [all|TYP...]        Lese- und Schreibzugriff erteilen\n"
        "  refuse [all|TYP...]       Lese- und Schreibzugriff verweigern"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("seed, list, add, delete, grant, refuse"));
    parser.addOptions({
        {QStringLiteral("store"), QStringLiteral("Pfad der Datenbank."), QStringLiteral("pfad")},
        {QStringLiteral("days"), QStringLiteral("Anzahl der Tage (seed)."), QStringLiteral("n"), QStringLiteral("365")},
        {QStringLiteral("seed"), QStringLiteral("Startwert des Zufalls (seed)."), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("last-day"), QStringLiteral("Letzter Tag mit Daten (seed; sonst heute bis jetzt)."), QStringLiteral("datum")},
        {QStringLiteral("heart-rate-every"), QStringLiteral("Puls so oft im Wachsein, z. B. 5s (seed)."), QStringLiteral("dauer")},
        {QStringLiteral("steps-every"), QStringLiteral("Schritte je Abschnitt statt je Stunde, z. B. 1m (seed)."), QStringLiteral("dauer")},
        {QStringLiteral("limit"), QStringLiteral("Höchstens so viele Einträge (list)."), QStringLiteral("n"), QStringLiteral("50")},
        {QStringLiteral("start"), QStringLiteral("Beginn (add)."), QStringLiteral("zeit")},
        {QStringLiteral("end"), QStringLiteral("Ende (add)."), QStringLiteral("zeit")},
        {QStringLiteral("source"), QStringLiteral("Quelle (add)."), QStringLiteral("name"), QStringLiteral("brevaro-health")},
    });
    // process() handles --help and unknown options itself and exits the program.
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        parser.showHelp(1);

    HealthStoreOptions options;
    options.path = parser.value(QStringLiteral("store"));
    // Seeding a dense history writes tens of millions of index entries.
    if (arguments.first() == QLatin1String("seed"))
        options.cacheKilobytes = 256 * 1024;
    HealthStore store(options);
    // The store explains why it cannot be used, and that reason becomes the error message.
    if (!store.isHealthDataAvailable())
        return fail(store.unavailableReason());
    const QString command = arguments.first();
    // Any HealthStoreError that a command throws is printed and ends the program with exit code 1.
    try {
        if (command == QLatin1String("seed"))
            return seed(store, parser);
        if (command == QLatin1String("list"))
            return list(store, arguments, parser);
        if (command == QLatin1String("add"))
            return add(store, arguments, parser);
        if (command == QLatin1String("delete"))
            return remove(store, arguments);
        if (command == QLatin1String("grant") || command == QLatin1String("refuse"))
            return grant(store, arguments, command == QLatin1String("grant"));
    } catch (const HealthStoreError &error) {
        return fail(error.message());
    }
    // Reached only when no command name matched.
    return fail(QStringLiteral("Unbekannter Befehl: %1").arg(command));
}
