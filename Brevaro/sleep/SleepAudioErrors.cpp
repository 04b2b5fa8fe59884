/*
 * Turns each SleepAudioError kind into the German message the user sees. The text is chosen once,
 * in the constructor, and kept as UTF-8 bytes that both what() and description() read.
 */
#include "sleep/SleepAudioErrors.h"

namespace brevaro {

namespace {

const char *message(SleepAudioError::Kind kind)
{
    // There is one case per enumerator. The empty string after the switch is reached only for a
    // value that is not in the enum.
    switch (kind) {
    case SleepAudioError::Kind::explicitConsentRequired:
        return "Schlafüberwachung und ausdrückliche Aufnahme-Einwilligung müssen gespeichert sein.";
    case SleepAudioError::Kind::microphonePermissionDenied:
        return "Der Mikrofonzugriff ist in den iOS-Einstellungen nicht erlaubt.";
    case SleepAudioError::Kind::microphoneUnavailable:
        return "Das Mikrofon ist derzeit nicht verfügbar.";
    case SleepAudioError::Kind::settingsConsentRequired:
        return "Erlaube die Mikrofonaufnahme ausdrücklich, bevor du die Schlafüberwachung aktivierst.";
    case SleepAudioError::Kind::serverDidNotPersistAuthorization:
        return "Der Server hat die Aufnahme-Einwilligung nicht bestätigt. Die Mikrofonaufnahme wurde nicht gestartet.";
    case SleepAudioError::Kind::invalidWave:
        return "Der Schlafgeräusch-Clip enthält keine gültige WAV-Aufnahme.";
    case SleepAudioError::Kind::cannotStart:
        return "Der Schlafgeräusch-Clip konnte nicht abgespielt werden.";
    }
    return "";
}

} // namespace

// The literal is copied into m_what, so what() returns a pointer that stays valid as long as the
// error object exists.
SleepAudioError::SleepAudioError(Kind kind)
    : m_kind(kind)
    , m_what(message(kind))
{
}

} // namespace brevaro
