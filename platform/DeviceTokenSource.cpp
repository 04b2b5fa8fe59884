/*
 * Returns the stored token when it is well formed. Otherwise it draws eight random 32-bit words,
 * hex-encodes their 32 bytes and stores the result. registerForRemoteNotifications posts that
 * lookup to the event loop.
 */
#include "platform/DeviceTokenSource.h"

#include <QByteArray>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace brevaro {

namespace {

bool isWellFormedToken(const QString &token)
{
    // Anchored and lower-case only, so a stored value that is upper-case, shorter or missing is
    // replaced by a fresh token.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(token).hasMatch();
}

} // namespace

DeviceTokenSource::DeviceTokenSource(QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

QString DeviceTokenSource::deviceToken()
{
    const QString kept = m_settings.value(settingsKey).toString();
    if (isWellFormedToken(kept))
        return kept;
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // toHex writes two lower-case digits per byte, so 32 bytes give 64 characters.
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words.data()), sizeof words).toHex());
    m_settings.setValue(settingsKey, token);
    return token;
}

void DeviceTokenSource::reset()
{
    m_settings.remove(settingsKey);
}

void DeviceTokenSource::registerForRemoteNotifications()
{
    QMetaObject::invokeMethod(this, [this] { Q_EMIT deviceTokenReceived(deviceToken()); }, Qt::QueuedConnection);
}

} // namespace brevaro
