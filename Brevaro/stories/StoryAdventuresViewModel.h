#pragma once

#include "async/Clock.h"
#include "async/TaskHandle.h"
#include "model/RecordListModel.h"
#include "platform/media/MediaPlayback.h"
#include "stories/StoryRows.h"
#include "store/DataLoadToken.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>



namespace brevaro {

class StoryClientStore;
class TorvaneStore;

// The story adventures screen: the last story error with its retry, the notice while the feature
// is off, one card per journey (map, distances, encounter, choices, diary, team), the earned
// rewards and the catalog with its start buttons, and the one confirmation dialog the screen
// shows at a time. While it is shown (from activate() until it goes) it refreshes the story store
// every 15 seconds; going away ends that loop and pauses its player.
class StoryAdventuresViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the story store")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool showsNotEnabled READ showsNotEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool showsCatalog READ showsCatalog NOTIFY stateChanged)
    Q_PROPERTY(bool showsRewards READ showsRewards NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QAbstractListModel *journeys READ journeysModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *rewards READ rewardsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *catalog READ catalogModel CONSTANT)
    // The journey opened on a page of its own: no row, or its card.
    Q_PROPERTY(QAbstractListModel *opened READ openedModel CONSTANT)
    // The open confirmation: its title and its one action; empty title when none is open.
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationAction READ confirmationAction NOTIFY confirmationChanged)
    Q_PROPERTY(bool confirmationDestructive READ confirmationDestructive NOTIFY confirmationChanged)
    // The player of the one playing medium, for the view that shows it.
    Q_PROPERTY(QString playbackSymbol READ playbackSymbol NOTIFY playbackChanged)
    Q_PROPERTY(double playbackProgress READ playbackProgress NOTIFY playbackChanged)

public:
    StoryAdventuresViewModel(TorvaneStore &store, StoryClientStore &stories, Clock &clock = systemClock(),
                             QObject *parent = nullptr);
    ~StoryAdventuresViewModel() override;

    static constexpr std::chrono::seconds pollInterval{15};

    QString title() const { return QStringLiteral("Story-Abenteuer"); }
    QString errorText() const;
    bool showsNotEnabled() const;
    bool showsCatalog() const;
    bool showsRewards() const;
    bool loading() const;
    QAbstractListModel *journeysModel() { return &m_journeys; }
    QAbstractListModel *rewardsModel() { return &m_rewards; }
    QAbstractListModel *catalogModel() { return &m_catalog; }
    QAbstractListModel *openedModel() { return &m_opened; }
    const std::vector<StoryJourneyCardRow> &opened() const { return m_opened.rows(); }
    const std::vector<StoryJourneyCardRow> &journeys() const { return m_journeys.rows(); }
    const std::vector<StoryRewardItem> &rewards() const { return m_rewards.rows(); }
    const std::vector<StoryCardRow> &catalog() const { return m_catalog.rows(); }
    QString confirmationTitle() const;
    QString confirmationAction() const;
    bool confirmationDestructive() const;
    QString playbackSymbol() const;
    double playbackProgress() const;

    // The screen came on: configure the story store, refresh, then refresh every 15 seconds.
    void activate();
    bool isPolling() const { return m_poll.isRunning(); }

    // A journey card's page of its own (by position in the list); -1 closes it.
    Q_INVOKABLE void openJourney(int index);

    // Refresh button, "Erneut laden" and the pull.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void startSolo(const QString &storyID);
    // Opens the confirmations; confirm() carries out the open one, dismiss() closes it.
    Q_INVOKABLE void askTeamStart(const QString &storyID);
    Q_INVOKABLE void askJoin(const QString &journeyID);
    Q_INVOKABLE void askLeave(const QString &journeyID);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void decline(const QString &journeyID);
    Q_INVOKABLE void choose(const QString &journeyID, const QString &edgeID);
    Q_INVOKABLE void invite(const QString &journeyID, const QString &userID);
    Q_INVOKABLE void transfer(const QString &journeyID, const QString &userID);
    // A narration or video view's play button.
    Q_INVOKABLE void play(const QString &key, const QString &mediaID, bool video);
    Q_INVOKABLE void togglePlayback();
    // The video view of the playing medium.
    Q_INVOKABLE void attachVideoOutput(QObject *output);
    Q_INVOKABLE void loadCertificate(const QString &rewardID);
    // Opens the loaded certificate with the desktop's handler for PDF files.
    Q_INVOKABLE void shareCertificate(const QString &rewardID);

    // The team start dialog's story, while it is open.
    std::optional<QString> teamStartStory() const;

Q_SIGNALS:
    void stateChanged();
    void loadingChanged();
    void confirmationChanged();
    void playbackChanged();

private:
    enum class Confirmation { none, teamStart, join, leave };
    struct PlayerState
    {
        bool loading = false;
        QString error;
        bool shown = false;
    };
    struct CertificateState
    {
        QString path;
        QString error;
    };

    void rebuild();
    StoryImageRow imageRow(const QString &id);
    StoryEncounterRow encounterRow(const QString &scope, const StoryNode &node);
    StoryMediaRow mediaRow(const QString &key, const QString &id, bool video) const;
    StoryJourneyCardRow journeyRow(const StoryJourney &journey);
    void requestImages();
    const StoryJourney *journey(const QString &id) const;
    void teamAction(const QString &journeyID, const QString &action, const QString &userID);
    void runChoice(const StoryJourney &journey, const StoryEdge &edge);
    void watchPlayer();
    void endFirstLoadWhenSettled();

    TorvaneStore &m_store;
    StoryClientStore &m_stories;
    Clock &m_clock;
    TaskHandle m_poll;
    RowList<StoryJourneyCardRow> m_journeys;
    RowList<StoryRewardItem> m_rewards;
    RowList<StoryCardRow> m_catalog;
    RowList<StoryJourneyCardRow> m_opened;
    QString m_openedJourney;
    Confirmation m_confirmation = Confirmation::none;
    QString m_confirmationSubject;
    std::map<QString, PlayerState> m_players;
    QString m_activePlayer;
    QPointer<MediaPlayback> m_player;
    std::map<QString, CertificateState> m_certificates;
    // Pictures this screen asked for; a failed one is asked again on the next appearance.
    QSet<QString> m_requestedImages;
    QSet<QString> m_pendingImages;
    // Pictures the rows of the last rebuild show but the cache lacks.
    QSet<QString> m_wantedImages;
    // The screen's first load counts as a data load of the app until its pictures are in.
    std::unique_ptr<DataLoadToken> m_firstLoad;
    bool m_firstRefreshDone = false;
};

} // namespace brevaro
