#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// Failures of the sleep-sound monitor, the settings save and clip playback. what() is the German
// message the user sees.
class SleepAudioError : public std::exception
{
public:
    enum class Kind {
        // monitor
        explicitConsentRequired,
        microphonePermissionDenied,
        microphoneUnavailable,
        // settings
        settingsConsentRequired,
        serverDidNotPersistAuthorization,
        // playback
        invalidWave,
        cannotStart,
    };

    explicit SleepAudioError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(m_what); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
