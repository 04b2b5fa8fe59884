#include "app/StaticPages.h"

#include "ui/Symbols.h"

#include <QUrl>

namespace brevaro {
namespace {

// The sources page is written section by section; each entry takes its section's header.
struct Entry
{
    QString kind;
    QString text;
    QString url = {};
};

Entry link(const QString &text, const QString &url)
{
    return {QStringLiteral("link"), text, url};
}

Entry text(const QString &body)
{
    return {QStringLiteral("text"), body};
}

Entry secondary(const QString &body)
{
    return {QStringLiteral("secondary"), body};
}

struct Section
{
    QString header;
    std::vector<Entry> entries;
};

} // namespace

StaticPages::StaticPages(QObject *parent)
    : QObject(parent)
{
    m_steps.setRows(architectureSteps());
    m_sources.setRows(sourceEntries());
}

std::vector<ArchitectureStep> StaticPages::architectureSteps()
{
    const auto step = [](const char *number, const char16_t *symbol, const QString &title, const QString &body) {
        return ArchitectureStep{QString::fromLatin1(number), symbolGlyph(symbol), title, body};
    };
    return {
        step("01", u"arrow.down.to.line.compact", QStringLiteral("Datenquellen → Service"),
             QStringLiteral("Garmin Connect, Bosch eBike Flow und Withings werden je Benutzer autorisiert und in ein "
                            "gemeinsames, nachvollziehbares Gesundheitsmodell überführt.")),
        step("02", u"server.rack", QStringLiteral("Service → iPhone"),
             QStringLiteral("Normalisierte Messwerte und Workouts werden idempotent und in kleinen Blöcken übertragen. "
                            "Fortschritt wird gespeichert.")),
        step("03", u"heart.text.square.fill", QStringLiteral("iPhone ↔ Apple Health"),
             QStringLiteral("Nur die iOS-App liest und schreibt HealthKit-Daten – lokal und erst nach deiner "
                            "ausdrücklichen Freigabe.")),
        step("04", u"scalemass.fill", QStringLiteral("Withings"),
             QStringLiteral("Der Datenabruf verwendet die offizielle Withings-API. Direkte Schreibwege werden nur "
                            "angeboten, wenn die öffentliche API sie zulässt.")),
    };
}

QString StaticPages::architectureNote()
{
    return QStringLiteral("Brevaro ist kein Medizinprodukt und ersetzt keine ärztliche Beratung.");
}

QString StaticPages::noteGlyph()
{
    return symbolGlyph(u"cross.case.fill");
}

QString StaticPages::linkGlyph()
{
    return symbolGlyph(u"arrow.up.right.square");
}

std::vector<SourceEntry> StaticPages::sourceEntries()
{
    const std::vector<Section> sections{
        Section(QStringLiteral("Wichtige Einordnung"),
                {Entry(QStringLiteral("label"),
                       QStringLiteral("Brevaro ist kein Medizinprodukt, stellt keine Diagnose und ersetzt keine "
                                      "ärztliche Beratung oder Notfallversorgung.")),
                 secondary(QStringLiteral("Messwerte von Wearables können unvollständig oder ungenau sein. "
                                          "Gesundheitliche Entscheidungen sollten nicht allein auf App-Werten, Scores "
                                          "oder Coach-Texten beruhen."))}),
        Section(QStringLiteral("Kalorien- und Makroziele"),
                {text(QStringLiteral(
                     "Die automatisch berechneten Tagesziele sind eine veränderbare Wellness-Orientierung: aktuelles "
                     "Gewicht × 28 kcal/kg (ab 60 Jahren 27, ab 75 Jahren 26) plus 5,5 kcal je kg und geplanter "
                     "Trainingsstunde, verteilt auf sieben Tage. Bei einem Abnehmziel wird höchstens 500 kcal und "
                     "höchstens 10 % abgezogen; bei Aufbau höchstens 250 kcal beziehungsweise 8 % addiert. Das "
                     "Ergebnis wird auf 1.400–5.000 kcal begrenzt.")),
                 text(QStringLiteral(
                     "Ohne Gewicht wird bei vorhandener Größe ein Referenz-BMI von 22 verwendet, sonst 75 kg. Protein "
                     "startet bei 0,8 g/kg, ab 65 Jahren bei 1,0 g/kg. Ab mehr als fünf geplanten Trainingsstunden pro "
                     "Woche werden 1,2 g/kg verwendet, bei Kraft- oder Abnehmziel 1,4 g/kg und ab mehr als zehn "
                     "Stunden mindestens 1,6 g/kg. Fett entspricht 25 % bei Ausdauerziel oder mehr als sieben "
                     "Trainingsstunden, sonst 30 % der Energie. Kohlenhydrate bilden den rechnerischen Rest mit "
                     "4 kcal/g für Protein und Kohlenhydrate sowie 9 kcal/g für Fett.")),
                 Entry(QStringLiteral("footnote"),
                       QStringLiteral("Diese transparente Brevaro-Heuristik ist keine individuelle Ernährungs- oder "
                                      "Abnehmtherapie. Energiebedarf und geeignete Zufuhr unterscheiden sich "
                                      "erheblich; Schwangerschaft, Stillzeit, Erkrankungen, Untergewicht und besondere "
                                      "Ernährungsbedürfnisse werden nicht medizinisch modelliert.")),
                 link(QStringLiteral("DGE: Referenzwerte für Energie"),
                      QStringLiteral("https://www.dge.de/wissenschaft/referenzwerte/energie/")),
                 link(QStringLiteral("DGE: Referenzwerte für Protein"),
                      QStringLiteral("https://www.dge.de/wissenschaft/dge-leitlinien/leitlinie-protein/")),
                 link(QStringLiteral("DGE: Kohlenhydrate und Fett"),
                      QStringLiteral("https://www.dge.de/wissenschaft/stellungnahmen-und-positionspapiere/positionen/"
                                     "richtwerte-fuer-die-energiezufuhr-aus-kohlenhydraten-und-fett/"))}),
        Section(QStringLiteral("Training und Bewegung"),
                {text(QStringLiteral("Trainingsvorschläge verbinden das selbst gesetzte Ziel, vorhandene Messwerttrends, "
                                     "protokollierte Workouts, Erholung und Verfügbarkeit. Sie sind allgemeine "
                                     "Fitnesshinweise, keine sportmedizinische Freigabe.")),
                 link(QStringLiteral("WHO: Physical activity"),
                      QStringLiteral("https://www.who.int/news-room/fact-sheets/detail/physical-activity"))}),
        Section(QStringLiteral("Blutdruck und Schlafatmung"),
                {text(QStringLiteral(
                     "Coach-Hinweise zu Blutdruck oder Sauerstoffsättigung sind vorsichtige Hinweise auf gemessene "
                     "Einzelwerte. Der experimentelle Schlaf-Frühwarntrend kombiniert akustische "
                     "Atempause-Kandidaten, Schnarchhäufigkeit und ausreichend dichte nächtliche SpO₂-Werte. Ein "
                     "Mikrofon misst weder Luftstrom noch Atemanstrengung; der Trend ist weder AHI noch ODI und keine "
                     "Schlafapnoe-Diagnose.")),
                 link(QStringLiteral("American Heart Association: Blutdruck"),
                      QStringLiteral("https://www.heart.org/en/health-topics/high-blood-pressure/"
                                     "understanding-blood-pressure-readings")),
                 link(QStringLiteral("NHLBI: Sleep Apnea"), QStringLiteral("https://www.nhlbi.nih.gov/health/sleep-apnea")),
                 link(QStringLiteral("AASM: Scoring Manual"),
                      QStringLiteral("https://aasm.org/clinical-resources/scoring-manual/"))}),
        Section(QStringLiteral("Wann medizinische Hilfe nötig ist"),
                {text(QStringLiteral("Bei akuten Beschwerden wie Brustschmerz, schwerer Atemnot, Lähmungs- oder "
                                     "Sprachstörungen den örtlichen Notruf wählen. Auffällige oder wiederholt "
                                     "ungewöhnliche Werte ärztlich abklären lassen."))}),
    };
    std::vector<SourceEntry> entries;
    for (const Section &section : sections) {
        for (const Entry &entry : section.entries) {
            const bool isLink = entry.kind == u"link";
            const QString glyph = isLink ? linkGlyph() : entry.kind == u"label" ? noteGlyph() : QString();
            const bool footnote = entry.kind == u"footnote";
            const bool starts = &entry == &section.entries.front();
            entries.push_back({section.header, starts, entry.text, entry.url, glyph, isLink,
                               footnote || entry.kind == u"secondary", footnote});
        }
    }
    return entries;
}

} // namespace brevaro
