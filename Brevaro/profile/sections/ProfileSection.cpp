/*
 * Implements the shared action runner and the base of the profile screen's blocks. ProfileActions
 * passes each action to the store's runner, remembers its label and brackets it with the
 * ActionNote's begin and end. The note then shows at the block that registered that label.
 * ProfileSection connects store signals and note changes to its `changed` signal, and edits the
 * profile by copying it, changing the copy and writing it back.
 */
#include "profile/sections/ProfileSection.h"

#include "async/Errors.h"
#include "profile/ProfileFeature.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

ProfileActions::ProfileActions(ProfileFeature &feature, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_note(feature.store())
{
    // Forwards the note's own changes, so sections only need to connect to ProfileActions.
    connect(&m_note, &ActionNote::changed, this, &ProfileActions::noteChanged);
}

bool ProfileActions::writeEnabled() const
{
    return !m_feature.store().isBusy() && !m_feature.store().isDemoSession();
}

QString ProfileActions::note(const QStringList &labels) const
{
    // Example: after an action labelled "Einwilligung", a block that noted {"Einwilligung"} gets
    // the text and every other block gets an empty string.
    return labels.contains(m_label) ? m_note.text() : QString();
}

void ProfileActions::run(const QString &label, std::function<QCoro::Task<void>(ProfileFeature &)> operation)
{
    // The task starts here and is not awaited, so run returns before the action finishes.
    auto work = runNoted(label, std::move(operation));
    Q_UNUSED(work);
}

QCoro::Task<void> ProfileActions::runNoted(QString label, std::function<QCoro::Task<void>(ProfileFeature &)> operation)
{
    // Guards for this object and the feature, either of which may be destroyed while the action
    // waits in the store.
    QPointer<ProfileActions> self(this);
    QPointer<ProfileFeature> feature(&m_feature);
    TorvaneStore &store = m_feature.store();
    // A busy runner refuses the action: the note stays with the action before.
    if (!store.isBusy() && label != m_label) {
        // The label changes only when the runner is free and the label differs, so repeating a
        // label emits no signal.
        m_label = label;
        Q_EMIT noteChanged();
    }
    m_note.begin();
    // The feature is checked when the runner starts the work, not now; if it is gone, the work
    // throws CancelledError instead of using a dangling reference.
    TorvaneStore::Operation work = [feature, operation = std::move(operation)]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return operation(*feature);
    };
    co_await store.runAction(label, true, std::move(work));
    // Ends the note only if this object still exists after the await.
    if (self)
        self->m_note.end();
}

ProfileSection::ProfileSection(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_actions(actions)
{
}

LocaleNumberInput *ProfileSection::numberInput(const QString &)
{
    // Base default: sections without number rows return null.
    return nullptr;
}

void ProfileSection::noteActions(QStringList labels)
{
    m_actionLabels = std::move(labels);
    // Each call adds another connection, so calling it twice would emit `changed` twice per note
    // change.
    connect(&m_actions, &ProfileActions::noteChanged, this, &ProfileSection::changed);
}

void ProfileSection::follow(std::initializer_list<StoreSignal> storeSignals)
{
    // Each signal gets its own connection, so a store signal listed twice emits `changed` twice.
    for (const StoreSignal signal : storeSignals)
        connect(&store(), signal, this, &ProfileSection::changed);
}

TorvaneStore &ProfileSection::store() const
{
    return m_feature.store();
}

void ProfileSection::editProfile(const std::function<void(UserProfile &)> &edit)
{
    // Copies the whole profile, so `edit` sees current values and the store gets one setProfile
    // per edit.
    UserProfile profile = store().profile();
    edit(profile);
    store().setProfile(std::move(profile));
}

void ProfileSection::openScreen(const QString &id) const
{
    m_feature.openScreen(id);
}

} // namespace brevaro
