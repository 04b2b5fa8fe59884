#pragma once

#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "profile/sections/ProfileSection.h"
#include "ui/LocaleNumberInput.h"

#include <memory>
#include <vector>

namespace brevaro {

// Number rows bound to fields of the store's profile: the rows QML lists, and per row the input
// that holds its text (zero or one fraction digit). Only the user's edits write the profile; text
// that reads as no number leaves it as it is.
class ProfileNumberFields
{
public:
    struct Field
    {
        const char16_t *key;
        const char16_t *label;
        const char16_t *unit;
        double UserProfile::*member;
    };

    ProfileNumberFields(std::vector<Field> fields, ProfileSection &section);

    QAbstractListModel *rows() { return &m_rows; }
    // The input of the row with this key; null for others.
    LocaleNumberInput *input(const QString &key);
    // The profile's values, where an input shows another number.
    void show(const UserProfile &profile);

private:
    std::vector<Field> m_fields;
    std::vector<std::unique_ptr<LocaleNumberInput>> m_inputs;
    RowList<NumberFieldRow> m_rows;
};

// "Ziele": goal, training level, diet and height.
class GoalsSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *trainingLevels READ trainingLevels CONSTANT)
    Q_PROPERTY(int trainingLevelIndex READ trainingLevelIndex WRITE setTrainingLevelIndex NOTIFY changed)
    Q_PROPERTY(QString dietaryPreferences READ dietaryPreferences WRITE setDietaryPreferences NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *bodyFields READ bodyFields CONSTANT)

public:
    GoalsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QString goal() const;
    void setGoal(const QString &goal);
    QAbstractListModel *trainingLevels() { return &m_trainingLevels; }
    int trainingLevelIndex() const;
    void setTrainingLevelIndex(int index);
    QString dietaryPreferences() const;
    void setDietaryPreferences(const QString &text);
    QAbstractListModel *bodyFields() { return m_bodyFields.rows(); }
    LocaleNumberInput *numberInput(const QString &key) override { return m_bodyFields.input(key); }

private:
    RowList<ChoiceRow> m_trainingLevels;
    ProfileNumberFields m_bodyFields;
};

// "Fitness & Ranglisten": the leaderboard pseudonym, birth year and biological sex.
class FitnessDataSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QString fitnessAlias READ fitnessAlias WRITE setFitnessAlias NOTIFY changed)
    Q_PROPERTY(brevaro::LocaleNumberInput *birthYear READ birthYear CONSTANT)
    Q_PROPERTY(QAbstractListModel *sexOptions READ sexOptions CONSTANT)
    Q_PROPERTY(int sexIndex READ sexIndex WRITE setSexIndex NOTIFY changed)

public:
    FitnessDataSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QString fitnessAlias() const;
    void setFitnessAlias(const QString &alias);
    LocaleNumberInput *birthYear() { return &m_birthYear; }
    QAbstractListModel *sexOptions() { return &m_sexOptions; }
    int sexIndex() const;
    void setSexIndex(int index);

private:
    void showBirthYear();

    LocaleNumberInput m_birthYear;
    RowList<ChoiceRow> m_sexOptions;
};

// "Tagesziele": the daily nutrition targets, their recalculation and its basis.
class DailyTargetsSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QAbstractListModel *targetFields READ targetFields CONSTANT)
    Q_PROPERTY(bool writeEnabled READ writeEnabled NOTIFY changed)
    Q_PROPERTY(QString targetBasis READ targetBasis NOTIFY changed)

public:
    DailyTargetsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QAbstractListModel *targetFields() { return m_targetFields.rows(); }
    LocaleNumberInput *numberInput(const QString &key) override { return m_targetFields.input(key); }
    bool writeEnabled() const { return m_actions.writeEnabled(); }
    QString targetBasis() const;

    Q_INVOKABLE void recalculateTargets();
    // "Berechnung, Grenzen & Quellen": the sources page.
    Q_INVOKABLE void openSources();

private:
    ProfileNumberFields m_targetFields;
};

// The block of "Profil speichern" with the note of how the last save went.
class ProfileSaveSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(bool writeEnabled READ writeEnabled NOTIFY changed)

public:
    ProfileSaveSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    bool writeEnabled() const { return m_actions.writeEnabled(); }

    Q_INVOKABLE void saveProfile();
};

} // namespace brevaro
