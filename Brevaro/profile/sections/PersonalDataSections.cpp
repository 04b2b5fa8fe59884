/*
 * Implements the personal-data blocks: goals, fitness data, daily targets and saving.
 * ProfileNumberFields turns field descriptions into QML rows plus one LocaleNumberInput per row.
 * It routes each input's edits into the profile through the owning section's editProfile and
 * pushes store values back into the inputs through showValue. Each block refreshes its inputs and
 * emits changed on the store's profileChanged; text and choice getters read the store's profile
 * directly. Recalculation and saving go through the shared runner under the names noted in their
 * constructors, and only while writes are enabled.
 */
#include "profile/sections/PersonalDataSections.h"

#include "profile/ProfileFeature.h"
#include "store/TorvaneStore.h"

#include <cmath>

namespace brevaro {

namespace {

// A value from the store replaces the field's text only when it shows another number, so typing
// is not disturbed by its own echo.
void showValue(LocaleNumberInput &input, double value)
{
    // The threshold fits one fraction digit. If a field holds 180.0 and the store echoes 180.02,
    // the difference is 0.02 and the text stays; a store value of 181 replaces it.
    if (std::abs(input.value() - value) >= 0.05)
        input.setValue(value);
}

} // namespace

// m_fields and m_inputs stay index-aligned: input i belongs to field i, and both input() and
// show() rely on that.
ProfileNumberFields::ProfileNumberFields(std::vector<Field> fields, ProfileSection &section)
    : m_fields(std::move(fields))
{
    std::vector<NumberFieldRow> rows;
    for (const Field &field : m_fields) {
        // Parented to the section: QML takes no ownership of what numberInput() hands it.
        auto &input = *m_inputs.emplace_back(std::make_unique<LocaleNumberInput>(&section));
        input.setMaximumFractionDigits(1);
        // With the section as context, the connection ends when the section is destroyed. The
        // lambda keeps its own copy of the member pointer, so it does not depend on the loop
        // variable.
        QObject::connect(&input, &LocaleNumberInput::valueEdited, &section,
                         [&section, member = field.member](double value) {
                             section.editProfile([&](UserProfile &p) { p.*member = value; });
                         });
        rows.push_back({QString::fromUtf16(field.key), QString::fromUtf16(field.label), QString::fromUtf16(field.unit)});
    }
    m_rows.setRows(std::move(rows));
}

LocaleNumberInput *ProfileNumberFields::input(const QString &key)
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // A linear search by key: an unknown key gives null, and with duplicate keys the first one
        // wins.
        if (key == QStringView(m_fields[i].key))
            return m_inputs[i].get();
    }
    return nullptr;
}

void ProfileNumberFields::show(const UserProfile &profile)
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        showValue(*m_inputs[i], profile.*m_fields[i].member);
}

GoalsSectionModel::GoalsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_bodyFields({{u"heightCm", u"Körpergröße", u"cm", &UserProfile::heightCm}}, *this)
{
    m_trainingLevels.setRows(choices(
        {{u"Einsteiger", u"beginner"}, {u"Fortgeschritten", u"intermediate"}, {u"Erfahren", u"advanced"}}));
    // The inputs get their first values before the connection, so they do not start empty.
    m_bodyFields.show(store().profile());
    connect(&store(), &TorvaneStore::profileChanged, this, [this] {
        m_bodyFields.show(store().profile());
        Q_EMIT changed();
    });
}

QString GoalsSectionModel::goal() const
{
    return store().profile().goal;
}

void GoalsSectionModel::setGoal(const QString &goal)
{
    editProfile([&](UserProfile &p) { p.goal = goal; });
}

int GoalsSectionModel::trainingLevelIndex() const
{
    return indexOfChoice(m_trainingLevels.rows(), store().profile().trainingLevel);
}

void GoalsSectionModel::setTrainingLevelIndex(int index)
{
    const QString value = choiceAt(m_trainingLevels.rows(), index);
    // Every level has a non-empty value, so an empty result means no level matched, and the
    // profile is left as it is.
    if (!value.isEmpty())
        editProfile([&](UserProfile &p) { p.trainingLevel = value; });
}

QString GoalsSectionModel::dietaryPreferences() const
{
    return store().profile().dietaryPreferences;
}

void GoalsSectionModel::setDietaryPreferences(const QString &text)
{
    editProfile([&](UserProfile &p) { p.dietaryPreferences = text; });
}

FitnessDataSectionModel::FitnessDataSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_birthYear(this)
{
    // The year whole and without a thousands separator.
    m_birthYear.setMaximumFractionDigits(0);
    m_birthYear.setGrouping(false);
    connect(&m_birthYear, &LocaleNumberInput::valueEdited, this, [this](double value) {
        // llround rounds halves away from zero, so 1990.5 is stored as 1991.
        editProfile([&](UserProfile &p) { p.birthYear = std::llround(value); });
    });
    m_sexOptions.setRows(choices({{u"Nicht angegeben", u""}, {u"Weiblich", u"female"}, {u"Männlich", u"male"}}));
    showBirthYear();
    connect(&store(), &TorvaneStore::profileChanged, this, [this] {
        showBirthYear();
        Q_EMIT changed();
    });
}

void FitnessDataSectionModel::showBirthYear()
{
    // With zero fraction digits, two different years differ by at least 1, which always passes
    // showValue's 0.05 threshold.
    showValue(m_birthYear, double(store().profile().birthYear));
}

QString FitnessDataSectionModel::fitnessAlias() const
{
    return store().profile().fitnessAlias;
}

void FitnessDataSectionModel::setFitnessAlias(const QString &alias)
{
    editProfile([&](UserProfile &p) { p.fitnessAlias = alias; });
}

int FitnessDataSectionModel::sexIndex() const
{
    return indexOfChoice(m_sexOptions.rows(), store().profile().biologicalSex);
}

void FitnessDataSectionModel::setSexIndex(int index)
{
    // "Nicht angegeben" is the empty value: the index, not the value, tells a choice.
    if (index >= 0 && index < int(m_sexOptions.rows().size()))
        editProfile([&](UserProfile &p) { p.biologicalSex = choiceAt(m_sexOptions.rows(), index); });
}

DailyTargetsSectionModel::DailyTargetsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_targetFields({{u"calorieTarget", u"Kalorien", u"kcal", &UserProfile::calorieTarget},
                      {u"proteinTarget", u"Protein", u"g", &UserProfile::proteinTarget},
                      {u"carbTarget", u"Kohlenhydrate", u"g", &UserProfile::carbTarget},
                      {u"fatTarget", u"Fett", u"g", &UserProfile::fatTarget}},
                     *this)
{
    m_targetFields.show(store().profile());
    connect(&store(), &TorvaneStore::profileChanged, this, [this] {
        m_targetFields.show(store().profile());
        Q_EMIT changed();
    });
    follow({&TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged});
    // targetBasis reads the feature rather than the store, so the feature's state changes must
    // emit changed too.
    connect(&m_feature, &ProfileFeature::featureStateChanged, this, &ProfileSection::changed);
    // This is the same name that recalculateTargets passes to run.
    noteActions({QStringLiteral("Tagesziele")});
}

QString DailyTargetsSectionModel::targetBasis() const
{
    const QString basis = m_feature.nutritionTargetBasis();
    // An empty basis yields empty text rather than the bare prefix.
    return basis.isEmpty() ? QString() : QStringLiteral("Berechnungsgrundlage: ") + basis;
}

void DailyTargetsSectionModel::recalculateTargets()
{
    if (writeEnabled())
        m_actions.run(QStringLiteral("Tagesziele"),
                      [](ProfileFeature &feature) { return feature.recalculateNutritionTargets(); });
}

void DailyTargetsSectionModel::openSources()
{
    openScreen(QStringLiteral("sources"));
}

ProfileSaveSectionModel::ProfileSaveSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    follow({&TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged});
    noteActions({QStringLiteral("Profil")});
}

void ProfileSaveSectionModel::saveProfile()
{
    // Nothing runs while writes are disabled; "Profil" must match the name noted in the
    // constructor.
    if (writeEnabled())
        m_actions.run(QStringLiteral("Profil"), [](ProfileFeature &feature) { return feature.saveProfile(); });
}

} // namespace brevaro
