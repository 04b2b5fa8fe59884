/*
 * Drives the Fitness tab by reading the store's fitness overview and the community feature's
 * leaderboard selection and groups. The constructor fills the period picker once. It then builds
 * the scope picker, the cards and the selection, and wires three signals. A fitness change
 * rebuilds the cards, and re-syncs the pickers only if the overview's group moved. A groups change
 * rebuilds the scope rows. A busy change re-notifies. A picker choice goes through a setter that
 * returns early on an unchanged value, and otherwise emits selectionChanged and asks the feature
 * to select the matching leaderboard. The score getters read the overview when it is loaded and
 * return 0 or an empty string when it is not.
 */
#include "community/FitnessViewModel.h"

#include "community/CommunityFeature.h"
#include "community/CommunityRules.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace brevaro {

FitnessViewModel::FitnessViewModel(TorvaneStore &store, CommunityFeature &feature, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
{
    using namespace community;
    // The period rows come from the leaderboardPeriods table, with labels and keys converted from
    // UTF-16. They are never rebuilt after construction.
    std::vector<PickerOption> periods;
    for (const LeaderboardPeriod &period : leaderboardPeriods())
        periods.push_back({QString::fromUtf16(period.label), QString::fromUtf16(period.key)});
    m_periodOptions.setRows(std::move(periods));

    // Every overview change rebuilds the cards. The picker is re-synced only when the overview's
    // group id differs from the last one seen, so a plain data refresh for the same group leaves
    // the user's picker choice alone.
    connect(&m_store, &TorvaneStore::fitnessChanged, this, [this] {
        rebuild();
        // The overview's group changed while the tab shows: follow the feature's selection.
        const std::optional<QString> shown = m_store.fitness() ? m_store.fitness()->groupId : std::nullopt;
        if (shown != m_shownGroupID) {
            m_shownGroupID = shown;
            syncSelection();
        }
    });
    // selectionChanged is emitted because scopeIndex notifies on it. New scope rows can shift the
    // selected group's position, or make it -1.
    connect(&m_feature, &CommunityFeature::groupsChanged, this, [this] {
        rebuildScopes();
        Q_EMIT selectionChanged();
    });
    // busy notifies on changed, so the store's busy signal is forwarded unchanged.
    connect(&m_store, &TorvaneStore::isBusyChanged, this, &FitnessViewModel::changed);
    // Seeding the seen group here means the first fitnessChanged re-syncs only if the group really
    // changed.
    m_shownGroupID = m_store.fitness() ? m_store.fitness()->groupId : std::nullopt;
    // The scope rows are built before syncSelection, so scopeIndex can already find the chosen
    // group.
    rebuildScopes();
    rebuild();
    syncSelection();
}

bool FitnessViewModel::loaded() const
{
    return m_store.fitness().has_value();
}

bool FitnessViewModel::busy() const
{
    return m_store.isBusy();
}

void FitnessViewModel::rebuildScopes()
{
    // The first row has an empty value, which stands for the overall board. Each loaded group adds
    // a row whose value is its id. For example, one group "Lauftreff" with id "g1" gives two rows,
    // ("Gesamt · pseudonymisiert", "") and ("Lauftreff · Anzeigenamen", "g1"). With no groups
    // loaded, only the first row remains.
    std::vector<PickerOption> scopes{{QStringLiteral("Gesamt · pseudonymisiert"), QString()}};
    if (const auto &groups = m_feature.groups()) {
        for (const HealthGroup &group : groups->groups)
            scopes.push_back({group.name + QStringLiteral(" · Anzeigenamen"), group.id});
    }
    m_scopeOptions.setRows(std::move(scopes));
}

// A linear search by value. It gives -1 when the selected id has no row, for example before the
// groups load.
int FitnessViewModel::scopeIndex() const
{
    const auto &rows = m_scopeOptions.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == m_selectedGroupID)
            return int(i);
    }
    return -1;
}

int FitnessViewModel::periodIndex() const
{
    const auto &rows = m_periodOptions.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == m_selectedPeriod)
            return int(i);
    }
    return -1;
}

void FitnessViewModel::select()
{
    // The empty id of the overall row becomes nullopt for the feature. Any other id is passed
    // through as is.
    const std::optional<QString> group = m_selectedGroupID.isEmpty() ? std::nullopt : std::optional(m_selectedGroupID);
    auto work = m_feature.selectLeaderboard(group, m_selectedPeriod);
    // The returned work is not awaited. Nothing in this class reads its result.
    Q_UNUSED(work);
}

void FitnessViewModel::setSelectedGroupID(const QString &groupID)
{
    // An unchanged value returns before any signal or leaderboard selection, so writing the same
    // value again costs nothing.
    if (groupID == m_selectedGroupID)
        return;
    m_selectedGroupID = groupID;
    Q_EMIT selectionChanged();
    select();
}

void FitnessViewModel::setSelectedPeriod(const QString &period)
{
    if (period == m_selectedPeriod)
        return;
    m_selectedPeriod = period;
    Q_EMIT selectionChanged();
    select();
}

void FitnessViewModel::chooseScope(int index)
{
    // Indices outside the rows, including -1 from an empty picker, are ignored.
    if (index >= 0 && std::size_t(index) < m_scopeOptions.rows().size())
        setSelectedGroupID(m_scopeOptions.rows()[std::size_t(index)].value);
}

void FitnessViewModel::choosePeriod(int index)
{
    if (index >= 0 && std::size_t(index) < m_periodOptions.rows().size())
        setSelectedPeriod(m_periodOptions.rows()[std::size_t(index)].value);
}

void FitnessViewModel::syncSelection()
{
    // The group is taken from the feature's leaderboard group first, then the overview's group,
    // and otherwise stays empty, which means the overall board.
    QString group;
    if (m_feature.leaderboardGroupID())
        group = *m_feature.leaderboardGroupID();
    else if (m_store.fitness() && m_store.fitness()->groupId)
        group = *m_store.fitness()->groupId;
    const QString period = m_feature.leaderboardPeriod();
    // Returning here when both values already match avoids a signal and a repeated selection.
    if (group == m_selectedGroupID && period == m_selectedPeriod)
        return;
    // Both pickers take their values first; one load follows for the pair.
    m_selectedGroupID = group;
    m_selectedPeriod = period;
    Q_EMIT selectionChanged();
    select();
}

void FitnessViewModel::refresh()
{
    TorvaneStore *store = &m_store;
    // The runner runs the store's provisioning retry. Only the store pointer is captured.
    m_refresh.start([store] { return store->retryBridgeProvisioning(); });
}

// ---- score -------------------------------------------------------------------------------------

int FitnessViewModel::score() const
{
    // Returns 0 while no overview is loaded.
    return loaded() ? int(m_store.fitness()->mine.fitnessScore) : 0;
}

qreal FitnessViewModel::scoreFraction() const
{
    // Maps the score onto 0..1 for the ring. For example, 72 gives 0.72, 130 gives 1.0, and a
    // negative score gives 0.
    return std::clamp(score() / 100.0, 0.0, 1.0);
}

QString FitnessViewModel::rankLine() const
{
    // For example, rank 3 gives "#3 in deiner Ansicht".
    return loaded() ? QStringLiteral("#") + QString::number(m_store.fitness()->mine.rank) + QStringLiteral(" in deiner Ansicht") : QString();
}

QString FitnessViewModel::coverageLine() const
{
    // For example, coverage 85 gives "Datenabdeckung 85%".
    return loaded() ? QStringLiteral("Datenabdeckung %1%").arg(m_store.fitness()->mine.dataCoverage) : QString();
}

bool FitnessViewModel::provisional() const
{
    return loaded() && m_store.fitness()->mine.dataProvisional;
}

QString FitnessViewModel::participationText() const
{
    // With no overview loaded, this falls back to the private text. The symbol below does the
    // same.
    return loaded() && m_store.fitness()->leaderboardParticipates ? QStringLiteral("Teilnahme aktiv")
                                                                   : QStringLiteral("Nur für dich sichtbar");
}

QString FitnessViewModel::participationSymbol() const
{
    return loaded() && m_store.fitness()->leaderboardParticipates ? QStringLiteral("person.2.fill")
                                                                   : QStringLiteral("lock.fill");
}

QString FitnessViewModel::fitnessAge() const
{
    using namespace community;
    return loaded() ? wholeOrDash(m_store.fitness()->mine.fitnessAge) : QString();
}

QString FitnessViewModel::fitnessAgeCaption() const
{
    return loaded() ? community::fitnessAgeCaption(m_store.fitness()->mine) : QString();
}

QString FitnessViewModel::vo2max() const
{
    using namespace community;
    return loaded() ? oneDecimalOrDash(m_store.fitness()->mine.vo2max) : QString();
}

QString FitnessViewModel::vo2maxCaption() const
{
    return loaded() ? community::vo2maxCaption(m_store.fitness()->mine) : QString();
}

QColor FitnessViewModel::vo2maxColor() const
{
    using namespace community;
    // The color helper is called even when not loaded, with nullopt, so the color for a missing
    // band comes from that helper.
    return vo2maxBandColor(loaded() ? m_store.fitness()->mine.vo2maxBand : std::nullopt);
}

QString FitnessViewModel::statusNotice() const
{
    return loaded() ? m_store.fitness()->mine.dataStatus.value_or(QString()) : QString();
}

QString FitnessViewModel::explanation() const
{
    return loaded() ? m_store.fitness()->explanation : QString();
}

QString FitnessViewModel::disclaimer() const
{
    return loaded() ? m_store.fitness()->disclaimer : QString();
}

// ---- cards -------------------------------------------------------------------------------------

void FitnessViewModel::rebuild()
{
    using namespace community;
    // With no overview, all three lists are set to empty and changed is still emitted.
    const std::optional<FitnessOverview> &fitness = m_store.fitness();
    std::vector<ComponentRow> components;
    std::vector<FitnessRankRow> leaders;
    std::vector<LeaderboardCardRow> boards;
    if (fitness) {
        // A missing components list is treated as empty.
        const std::vector<FitnessComponent> parts = fitness->mine.components.value_or(std::vector<FitnessComponent>{});
        for (const FitnessComponent &part : parts) {
            ComponentRow row;
            row.key = part.key;
            row.label = part.label;
            row.available = part.available;
            // A missing part shows "fehlt" with its bar at 50. An available part's score is
            // rounded in the locale, for example 67.6 gives "68".
            row.scoreText = part.available ? QLocale().toString(std::round(part.score), 'f', 0) : QStringLiteral("fehlt");
            row.barValue = part.available ? part.score : 50;
            // The weight is a fraction. For example, 0.25 gives "Gewichtung 25%".
            row.weightText = QStringLiteral("Gewichtung ") + QLocale().toString(std::round(part.weight * 100), 'f', 0) + u'%';
            // The last row is chosen by key equality with the final part, not by position.
            row.last = part.key == parts.back().key;
            components.push_back(row);
        }
        for (const FitnessSnapshot &entry : fitness->fitnessLeaderboard) {
            leaders.push_back({entry.identity(), QStringLiteral("#") + QString::number(entry.rank),
                               leaderboardAlias(entry.alias, entry.isCurrentUser), fitnessRowDetail(entry),
                               QString::number(entry.fitnessScore),
                               entry.identity() == fitness->fitnessLeaderboard.back().identity()});
        }
        for (const FitnessLeaderboard &board : fitness->additionalLeaderboards) {
            // The card's empty flag lets a board with no entries show its empty state.
            boards.push_back({board.key, board.title, leaderboardWindowLabel(board.periodDays), board.entries.empty()});
            std::vector<LeaderboardEntryRow> entries;
            for (const LeaderboardEntry &entry : board.entries) {
                entries.push_back({entry.identity(), QStringLiteral("#") + QString::number(entry.rank),
                                   leaderboardAlias(entry.alias, entry.isCurrentUser), entry.secondary.value_or(QString()),
                                   formatValue(entry.value, entry.unit),
                                   entry.identity() == board.entries.back().identity()});
            }
            // The entries model is looked up or created by key, and its rows are replaced. The
            // cast is back to the map's own element type.
            static_cast<RowList<LeaderboardEntryRow> *>(boardEntries(board.key))->setRows(std::move(entries));
        }
    }
    // The rows are swapped in only after all of them are built, then one changed is emitted.
    m_components.setRows(std::move(components));
    m_leaderboard.setRows(std::move(leaders));
    m_boards.setRows(std::move(boards));
    Q_EMIT changed();
}

QAbstractItemModel *FitnessViewModel::boardEntries(const QString &key)
{
    // operator[] inserts a null pointer for a new key, so the model is created only on the first
    // call. Later calls return the same model, which keeps QML bindings to it intact.
    auto *&model = m_boardEntries[key];
    if (!model) {
        // Parented to this view model, so the Qt object tree deletes it along with the page.
        model = new RowList<LeaderboardEntryRow>(this);
        model->setObjectName(QStringLiteral("board-") + key);
    }
    return model;
}

} // namespace brevaro
