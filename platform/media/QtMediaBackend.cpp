/*
 * Factory methods of the Qt Multimedia backend. Each call makes a new object without a parent and
 * passes its ownership to the caller.
 */
#include "platform/media/QtMediaBackend.h"

#include "platform/media/QtAudioInput.h"
#include "platform/media/QtClipPlayer.h"
#include "platform/media/QtMediaPlayback.h"

namespace brevaro {

std::unique_ptr<AudioInput> QtMediaBackend::makeMicrophone()
{
    return std::make_unique<QtAudioInput>();
}

std::unique_ptr<ClipPlayer> QtMediaBackend::makeClipPlayer()
{
    return std::make_unique<QtClipPlayer>();
}

std::unique_ptr<MediaPlayback> QtMediaBackend::makePlayback(const QUrl &source)
{
    return std::make_unique<QtMediaPlayback>(source);
}

} // namespace brevaro
