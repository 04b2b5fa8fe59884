#pragma once

#include "model/RecordListModel.h"
#include "screens/WatchRows.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace brevaro {

class WatchAdventureStore;

// The story page of the watch: every active journey as a card, the narration's position, the
// message line and the requests to the phone. Everything shown is derived from the story store.
class WatchStoriesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the watch program")

    Q_PROPERTY(QAbstractListModel *journeys READ journeys CONSTANT)
    Q_PROPERTY(bool hasJourneys READ hasJourneys NOTIFY changed)
    Q_PROPERTY(bool showsSlider READ showsSlider NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool showsResend READ showsResend NOTIFY changed)

public:
    explicit WatchStoriesViewModel(WatchAdventureStore &store, QObject *parent = nullptr);

    QAbstractListModel *journeys() { return &m_journeys; }
    const std::vector<WatchJourneyCard> &cards() const { return m_journeys.rows(); }
    bool hasJourneys() const { return !m_journeys.rows().empty(); }
    bool showsSlider() const;
    double position() const;
    double sliderMaximum() const;
    QString timeText() const;
    QString message() const;
    bool showsResend() const;

    Q_INVOKABLE void requestMap(const QString &journeyID);
    Q_INVOKABLE void requestImage(const QString &journeyID);
    Q_INVOKABLE void requestNarration(const QString &journeyID);
    Q_INVOKABLE void toggleNarration(const QString &journeyID);
    // The narration button: loads the file while it is missing, else plays or pauses it.
    Q_INVOKABLE void narrationTapped(const QString &journeyID);
    Q_INVOKABLE void choose(const QString &journeyID, const QString &edgeID);
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void resendPending();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    void requestMedia(const QString &journeyID, const QString &mediaID);

    QPointer<WatchAdventureStore> m_store;
    RowList<WatchJourneyCard> m_journeys;
};

} // namespace brevaro
