/*
 * Builds the demo nutrition log and what is derived from it. seededNutritionEntries picks meal
 * times over the last two weeks and draws a food from each slot's table with a seeded DemoRandom;
 * entryOf then scales that food by a random portion. Uploads are copied field by field into the
 * same entry type. allNutritionEntries gathers pointers to every kind of entry without copying
 * them, and dailyNutritionTotals sums them per local day. recommendNutritionTargets derives
 * calorie and macro targets from a profile.
 */
#include "demo-server/DemoNutrition.h"

#include "demo-server/DayCutter.h"
#include "demo-server/DemoRandom.h"

#include "model/Iso8601.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace brevaro::demo {

namespace {

// One food of a meal table, with amounts for its reference portion of `grams`. entryOf scales
// every amount by the same factor.
struct Food
{
    const char16_t *name;
    double grams;
    double kcal;
    double protein;
    double carbs;
    double fat;
    double fiber;
    // vitamin D µg, magnesium mg, iron mg, vitamin B12 µg, zinc mg
    std::array<double, 5> micros;
};

// The output keys of Food::micros, position by position, so both must keep the same order and
// size.
constexpr std::array<const char16_t *, 5> microKeys{u"vitamin_d_ug", u"magnesium_mg", u"iron_mg", u"vitamin_b12_ug",
                                                    u"zinc_mg"};

constexpr std::array<Food, 4> breakfasts{{
    {u"Haferflocken mit Beeren und Skyr", 320, 410, 24, 58, 8, 8, {0.2, 110, 3.4, 0.6, 2.8}},
    {u"Vollkornbrot mit Frischkäse und Ei", 210, 380, 20, 36, 16, 6, {1.1, 60, 2.4, 0.9, 2.1}},
    {u"Müsli mit Milch", 280, 360, 14, 52, 9, 7, {1.0, 95, 3.0, 1.1, 2.4}},
    {u"Rührei mit Spinat und Toast", 260, 400, 25, 24, 21, 4, {2.0, 70, 3.1, 1.4, 2.2}},
}};
constexpr std::array<Food, 4> lunches{{
    {u"Linsen-Dal mit Reis", 450, 620, 26, 96, 12, 14, {0.0, 140, 6.5, 0.0, 3.9}},
    {u"Gemüse-Lasagne", 400, 580, 28, 60, 24, 7, {0.4, 80, 2.8, 1.2, 3.1}},
    {u"Quinoa-Bowl mit Kichererbsen", 420, 560, 22, 72, 18, 13, {0.0, 160, 5.2, 0.0, 3.4}},
    {u"Käsespätzle mit Salat", 380, 690, 27, 70, 32, 5, {0.6, 60, 2.0, 1.5, 3.6}},
}};
constexpr std::array<Food, 4> dinners{{
    {u"Ofengemüse mit Halloumi", 380, 520, 24, 32, 32, 9, {0.3, 75, 2.2, 0.8, 2.9}},
    {u"Vollkornpasta mit Tomatensauce", 420, 590, 21, 98, 12, 11, {0.0, 110, 4.0, 0.2, 2.7}},
    {u"Tofu-Curry mit Reis", 450, 640, 29, 80, 22, 8, {0.0, 130, 5.5, 0.0, 3.0}},
    {u"Lachs mit Kartoffeln und Brokkoli", 420, 610, 38, 48, 28, 7, {11.0, 95, 1.8, 4.5, 1.6}},
}};
constexpr std::array<Food, 4> snacks{{
    {u"Apfel mit Mandeln", 180, 230, 6, 22, 13, 6, {0.0, 80, 1.1, 0.0, 1.0}},
    {u"Joghurt mit Walnüssen", 200, 260, 13, 14, 17, 2, {0.1, 45, 0.6, 0.8, 1.2}},
    {u"Banane", 120, 110, 1.3, 27, 0.4, 3, {0.0, 32, 0.3, 0.0, 0.2}},
    {u"Dunkle Schokolade", 30, 170, 2.3, 13, 12, 3, {0.0, 68, 3.6, 0.1, 1.0}},
}};

// A meal's time of day and the table its food is drawn from. `meal` is the name stored on the
// entry.
struct Slot
{
    const char16_t *meal;
    QTime time;
    const std::array<Food, 4> *foods;
};

const std::array<Slot, 4> mainSlots{{
    {u"breakfast", QTime(7, 30), &breakfasts},
    {u"lunch", QTime(12, 45), &lunches},
    {u"snack", QTime(16, 0), &snacks},
    {u"dinner", QTime(19, 15), &dinners},
}};
// Only added to fill the log up to its 60 entries.
const Slot eveningSnack{u"snack", QTime(21, 10), &snacks};

// Rounds to `digits` decimals, e.g. roundedTo(24.36, 1): 243.6 rounds to 244, giving 24.4.
double roundedTo(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

NutritionEntry entryOf(const Food &food, const QString &meal, const QDateTime &at, DemoRandom &random, int index)
{
    // One factor for every amount of the entry, so the portion stays consistent.
    const double portion = random.between(0.85, 1.2);
    NutritionEntry entry;
    // A two-digit, zero-padded id, e.g. index 7 gives demo-nutrition-07.
    entry.id = QStringLiteral("demo-nutrition-%1").arg(index, 2, 10, QLatin1Char('0'));
    entry.userId = QStringLiteral("demo-user");
    // The logged time varies up to 15 minutes either side of the slot.
    entry.loggedAt = fromQDateTime(at.addSecs(qint64(random.between(-900, 900))));
    entry.meal = meal;
    entry.foodName = QString::fromUtf16(food.name);
    // E.g. 320 g at portion 1.1 gives 352 g. Grams and kcal are whole numbers; the rest keep one
    // decimal.
    entry.quantityG = std::round(food.grams * portion);
    entry.caloriesKcal = std::round(food.kcal * portion);
    entry.proteinG = roundedTo(food.protein * portion, 1);
    entry.carbsG = roundedTo(food.carbs * portion, 1);
    entry.fatG = roundedTo(food.fat * portion, 1);
    entry.fiberG = roundedTo(food.fiber * portion, 1);
    Micronutrients micros;
    for (std::size_t k = 0; k < microKeys.size(); ++k) {
        // Only positive amounts are stored, so a zero micronutrient leaves its key out.
        if (food.micros[k] > 0)
            micros[QString::fromUtf16(microKeys[k])] = roundedTo(food.micros[k] * portion, 1);
    }
    entry.micronutrients = std::move(micros);
    // Every fifth meal came in through Apple Health, the rest were logged in the app.
    entry.source = index % 5 == 0 ? QStringLiteral("apple_health") : QStringLiteral("manual");
    return entry;
}

} // namespace

std::vector<NutritionEntry> seededNutritionEntries(Timestamp now, const QTimeZone &zone, std::uint64_t seed)
{
    constexpr int days = 14;
    constexpr std::size_t wanted = 60;
    const QDateTime current = toQDateTime(now).toTimeZone(zone);
    const QDate today = current.date();
    // The four meals of each day that has begun, then evening snacks from yesterday back until 60.
    std::vector<std::pair<QDateTime, const Slot *>> mealTimes;
    for (int day = 0; day < days; ++day) {
        for (const Slot &slot : mainSlots) {
            const QDateTime at(today.addDays(-day), slot.time, zone);
            // A meal of today counts only once its time is at least 30 minutes past, e.g. lunch at
            // 12:45 appears from 13:15.
            if (at <= current.addSecs(-1800))
                mealTimes.emplace_back(at, &slot);
        }
    }
    // Evening snacks fill the gap up to 60, from yesterday backwards. After 19:45 today has four
    // meals, 56 in all, so four snacks are added; before 08:00 today has none, 52 in all, so eight
    // are added.
    for (int day = 1; day < days && mealTimes.size() < wanted; ++day)
        mealTimes.emplace_back(QDateTime(today.addDays(-day), eveningSnack.time, zone), &eveningSnack);
    // Sorted oldest first, then the oldest beyond 60 are dropped, so the ids below count up in
    // time.
    std::sort(mealTimes.begin(), mealTimes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    while (mealTimes.size() > wanted)
        mealTimes.erase(mealTimes.begin());

    // Derived from `seed`, so the same seed gives the same log.
    DemoRandom random(seed ^ 0x6e757472ULL);
    std::vector<NutritionEntry> entries;
    int index = 0;
    for (const auto &[at, slot] : mealTimes) {
        // The draw order (food here, then portion and time in entryOf) fixes every later entry for
        // a given seed.
        const Food &food = (*slot->foods)[std::size_t(random.index(int(slot->foods->size())))];
        entries.push_back(entryOf(food, QString::fromUtf16(slot->meal), at, random, ++index));
    }
    // Built oldest first for the ids, returned newest first.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

namespace {

NutritionEntry fromAppleHealth(const HealthKitNutrition &upload)
{
    NutritionEntry entry;
    entry.id = upload.id;
    entry.loggedAt = upload.loggedAt;
    entry.meal = upload.meal;
    entry.foodName = upload.foodName;
    entry.quantityG = upload.quantityG;
    entry.caloriesKcal = upload.caloriesKcal;
    entry.proteinG = upload.proteinG;
    entry.carbsG = upload.carbsG;
    entry.fatG = upload.fatG;
    entry.fiberG = upload.fiberG;
    entry.micronutrients = upload.micronutrients;
    entry.source = QStringLiteral("apple_health");
    return entry;
}

} // namespace

std::vector<NutritionEntry> uploadedNutritionEntries(const std::vector<HealthKitNutrition> &uploaded)
{
    std::vector<NutritionEntry> entries;
    entries.reserve(uploaded.size());
    for (const HealthKitNutrition &upload : uploaded)
        entries.push_back(fromAppleHealth(upload));
    return entries;
}

// The result points into the three inputs, which must outlive it. The stable sort puts newer
// entries first; entries with equal times keep the order seeded, app-logged, uploaded.
NutritionEntries allNutritionEntries(const DemoState &state, const std::vector<NutritionEntry> &uploaded,
                                     const std::vector<NutritionEntry> &seeded)
{
    NutritionEntries entries;
    const auto take = [&entries](const std::vector<NutritionEntry> &kind) {
        for (const NutritionEntry &entry : kind)
            entries.push_back(&entry);
    };
    take(seeded);
    if (state.loggedNutrition)
        take(*state.loggedNutrition);
    take(uploaded);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NutritionEntry *a, const NutritionEntry *b) { return a->loggedAt > b->loggedAt; });
    return entries;
}

std::vector<NutritionSummary> dailyNutritionTotals(const NutritionEntries &entries, Timestamp now, const QTimeZone &zone,
                                                   int days)
{
    // days below 1 counts as 1. With days 7, first is today minus 6, which gives seven local days
    // including today.
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    const QDate first = today.addDays(1 - std::max(days, 1));
    // A day lasts at most 25 hours: what lies further out is not looked at in the zone.
    const Timestamp earliest = now - std::chrono::days(std::max(days, 1) + 1);
    const Timestamp latest = now + std::chrono::days(2);
    std::map<QDate, NutritionSummary> byDay;
    DayCutter cutter(zone);
    for (const NutritionEntry *logged : entries) {
        const NutritionEntry &entry = *logged;
        if (entry.loggedAt < earliest || entry.loggedAt > latest)
            continue;
        const QDate &day = cutter.dateOf(entry.loggedAt);
        // Entries before first or after today in local time are left out.
        if (day < first || day > today)
            continue;
        // try_emplace creates a day's sum only on its first entry. Its micronutrients start as an
        // empty map, so the rounding loop below can dereference it.
        auto [found, added] = byDay.try_emplace(day);
        NutritionSummary &sum = found->second;
        if (added) {
            sum.date = cutter.dayOf(entry.loggedAt);
            sum.micronutrients = Micronutrients{};
        }
        sum.caloriesKcal += entry.caloriesKcal;
        sum.proteinG += entry.proteinG;
        sum.carbsG += entry.carbsG;
        sum.fatG += entry.fatG;
        sum.fiberG += entry.fiberG;
        if (entry.micronutrients) {
            for (const auto &[key, amount] : *entry.micronutrients)
                (*sum.micronutrients)[key] += amount;
        }
    }
    std::vector<NutritionSummary> totals;
    // The std::map keyed by QDate yields days oldest first. Days without entries are absent, not
    // zero.
    for (auto &[day, sum] : byDay) {
        // Rounded after summing, since float sums such as 24.4 + 12.3 can leave trailing digits.
        sum.proteinG = roundedTo(sum.proteinG, 1);
        sum.carbsG = roundedTo(sum.carbsG, 1);
        sum.fatG = roundedTo(sum.fatG, 1);
        sum.fiberG = roundedTo(sum.fiberG, 1);
        for (auto &[key, amount] : *sum.micronutrients)
            amount = roundedTo(amount, 1);
        totals.push_back(std::move(sum));
    }
    return totals;
}

NutritionTargetRecommendation recommendNutritionTargets(const UserProfile &profile, double weightKg, int year)
{
    // A missing height counts as 170 cm and a missing birth year as age 35; a given age is clamped
    // to 14..100.
    const double height = profile.heightCm > 0 ? profile.heightCm : 170;
    const int age = profile.birthYear > 0 ? std::clamp(year - int(profile.birthYear), 14, 100) : 35;
    // An unstated sex takes -78, the mean of the male 5 and the female -161.
    const double sexTerm = profile.biologicalSex == u"male" ? 5 : profile.biologicalSex == u"female" ? -161 : -78;
    const double resting = 10 * weightKg + 6.25 * height - 5 * age + sexTerm;
    // Any other training level, including an unset one, gets 1.45.
    const double activity = profile.trainingLevel == u"advanced" ? 1.75
                          : profile.trainingLevel == u"intermediate" ? 1.6 : 1.45;
    const double proteinPerKg = profile.trainingLevel == u"beginner" ? 1.2 : 1.6;
    NutritionTargetRecommendation targets;
    // Calories are rounded to tens. Example: 70 kg, 170 cm, 35 years, male, intermediate gives
    // resting 700 + 1062.5 - 175 + 5 = 1592.5; times 1.6 is 2548, so 2550 kcal. Protein is 70 ×
    // 1.6 = 112 g and fat is 2550 × 0.3 / 9 = 85 g.
    targets.caloriesKcal = qint64(std::lround(resting * activity / 10) * 10);
    targets.proteinG = qint64(std::lround(weightKg * proteinPerKg));
    targets.fatG = qint64(std::lround(double(targets.caloriesKcal) * 0.3 / 9));
    // Carbs are the energy left over at 4 kcal/g, e.g. (2550 - 448 - 765) / 4 = 334.25, giving 334
    // g; the result is never below zero.
    targets.carbsG = std::max<qint64>(0, qint64(std::lround((double(targets.caloriesKcal) - 4.0 * double(targets.proteinG)
                                                              - 9.0 * double(targets.fatG)) / 4)));
    // Numbers in the basis text use German formatting, e.g. 70,0 kg and factor 1,60.
    const QLocale german(QLocale::German, QLocale::Germany);
    targets.basis = QStringLiteral("Grundumsatz nach Mifflin-St Jeor (%1 kg, %2 cm, %3 Jahre) × Aktivitätsfaktor %4; "
                                   "Protein %5 g je kg Körpergewicht, 30 % der Energie aus Fett, der Rest aus "
                                   "Kohlenhydraten.")
                        .arg(german.toString(weightKg, 'f', 1), german.toString(height, 'f', 0), QString::number(age),
                             german.toString(activity, 'f', 2), german.toString(proteinPerKg, 'f', 1));
    return targets;
}

void applyNutritionTargets(UserProfile &profile, const DemoState &state)
{
    // Without a recalculation the profile keeps its own targets.
    if (!state.nutritionTargets)
        return;
    profile.calorieTarget = double(state.nutritionTargets->caloriesKcal);
    profile.proteinTarget = double(state.nutritionTargets->proteinG);
    profile.carbTarget = double(state.nutritionTargets->carbsG);
    profile.fatTarget = double(state.nutritionTargets->fatG);
}

} // namespace brevaro::demo
