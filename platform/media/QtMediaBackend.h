#pragma once

#include "platform/media/MediaBackend.h"

#include <QObject>

namespace brevaro {

// The media backend through Qt Multimedia; the plugin's one object.
class QtMediaBackend final : public QObject, public MediaBackend
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrevaroMediaBackend_iid)
    Q_INTERFACES(brevaro::MediaBackend)

public:
    std::unique_ptr<AudioInput> makeMicrophone() override;
    std::unique_ptr<ClipPlayer> makeClipPlayer() override;
    std::unique_ptr<MediaPlayback> makePlayback(const QUrl &source) override;
};

} // namespace brevaro
