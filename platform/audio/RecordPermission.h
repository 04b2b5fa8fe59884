#pragma once

#include <QCoro/QCoroTask>
#include <QSettings>

namespace brevaro {

// The microphone permission. Linux has none to ask, so this one grants unless the user refused it
// in the app's settings; it says nothing about whether a microphone exists.
class RecordPermission
{
public:
    static constexpr auto refusedKey = "recordPermissionRefused";

    explicit RecordPermission(QSettings &settings)
        : m_settings(settings)
    {
    }
    virtual ~RecordPermission() = default;

    virtual QCoro::Task<bool> requestRecordPermission() { co_return !isRefused(); }
    bool isRefused() const { return m_settings.value(QLatin1String(refusedKey), false).toBool(); }
    void setRefused(bool refused) { m_settings.setValue(QLatin1String(refusedKey), refused); }

private:
    QSettings &m_settings;
};

} // namespace brevaro
