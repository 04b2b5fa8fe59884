#include "api/APIClientRun.h"
#include "api/NetworkError.h"
#include "api/Transport.h"

#include "model/StoryRecords.h"

#include <QDir>
#include <QTemporaryFile>

#include <memory>

// Story adventures: catalog, media information, journeys and file downloads.
namespace brevaro {

QCoro::Task<StoryCatalog> APIClient::fetchStoryCatalog() const
{
    return run<StoryCatalog>(Endpoint::read(u"/api/v1/story-adventures"));
}

QCoro::Task<StoryMediaInfo> APIClient::fetchStoryMediaInfo(const QString &mediaID) const
{
    return run<StoryMediaInfo>(Endpoint::read({u"/api/v1/story-adventures/media/", segment(mediaID), u"/info"}));
}

QCoro::Task<StoryJourney> APIClient::startStoryJourney(const StoryStartRequest &request) const
{
    return run<StoryJourney>(Endpoint::write("POST", u"/api/v1/story-adventures/journeys"), request);
}

QCoro::Task<StoryJourney> APIClient::chooseStoryOption(const QString &journeyID, const StoryChoiceRequest &request) const
{
    return run<StoryJourney>(
        Endpoint::write("POST", {u"/api/v1/story-adventures/journeys/", segment(journeyID), u"/choice"}), request);
}

QCoro::Task<void> APIClient::setStoryTeam(const QString &journeyID, const StoryTeamRequest &request) const
{
    return run<void>(Endpoint::write("POST", {u"/api/v1/story-adventures/journeys/", segment(journeyID), u"/team"}),
                     request);
}

QCoro::Task<QString> APIClient::downloadStoryFile(const QString &id, bool certificate) const
{
    EndpointPath path = certificate
                            ? EndpointPath{u"/api/v1/story-adventures/rewards/", segment(id), u"/certificate"}
                            : EndpointPath{u"/api/v1/story-adventures/media/", segment(id)};
    return downloadStoryFileOn(*this, std::move(path));
}

// One attempt and no session renewal: the bytes stream into a temporary file, which is removed on
// every failure and handed to the caller on success.
QCoro::Task<QString> APIClient::downloadStoryFileOn(APIClient self, EndpointPath path)
{
    if (path.refusedID)
        throw APIClientError::invalidRequest(*path.refusedID);
    APIRequest request = self.makeRequest(path.text);
    request.timeout = std::chrono::seconds(120);
    // 250 MiB at 600 kbit/s.
    request.deadline = std::chrono::hours(1);

    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/brevaro-story-XXXXXX"));
    if (!file.open())
        throw DownloadStorageError();

    HttpExchange::Sink intoFile = [&file](QByteArrayView piece) {
        return file.write(piece.data(), piece.size()) == piece.size();
    };
    const HttpAnswer answer = co_await transfer(connectionsOf(self), request, self.answerLimits.storyFile,
                                                std::move(intoFile), self.stopToken, transferClockOf(self));
    if (answer.sinkFailed)
        throw DownloadStorageError();

    // The body went to the file: validation sees none.
    const APIResponse response = responseOf(answer);
    validate(response);
    if (answer.tooLarge || answer.received < 1)
        throw APIClientError::invalidResponse();
    if (!file.flush())
        throw DownloadStorageError();

    file.setAutoRemove(false);
    co_return file.fileName();
}

} // namespace brevaro
