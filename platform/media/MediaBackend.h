#pragma once

#include "platform/audio/AudioInput.h"
#include "platform/audio/ClipPlayer.h"
#include "platform/media/MediaPlayback.h"

#include <QtPlugin>

#include <memory>

namespace brevaro {

// The system's sound and media: microphone, clip output and story playback. Built as a plugin of
// its own and loaded when first needed: the media libraries are many, and the app's first frame
// needs none of them.
class MediaBackend
{
public:
    virtual ~MediaBackend() = default;

    virtual std::unique_ptr<AudioInput> makeMicrophone() = 0;
    virtual std::unique_ptr<ClipPlayer> makeClipPlayer() = 0;
    virtual std::unique_ptr<MediaPlayback> makePlayback(const QUrl &source) = 0;
};

// The backend linked into the program (tests), else the plugin in "plugins" beside the program,
// loaded once on first call and kept; null when there is none (it warns once then). Main thread.
MediaBackend *mediaBackend();

} // namespace brevaro

#define BrevaroMediaBackend_iid "net.quellmark.Brevaro.MediaBackend/1"
Q_DECLARE_INTERFACE(brevaro::MediaBackend, BrevaroMediaBackend_iid)
