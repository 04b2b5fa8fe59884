#pragma once

#include "platform/calendar/CalendarEvents.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace brevaro {

// The calendars of this desktop: every .ics file below one folder (a vdir of collections as
// vdirsyncer and similar tools write it, or exported calendar files), read with libical.
// Recurring events (RRULE, RDATE, EXDATE, overridden instances) are expanded only inside the
// asked range; times carry the zone of their VTIMEZONE, of the system's zone database, or, for
// floating times and all-day events, the system's current zone. TRANSP:TRANSPARENT reads as
// free, STATUS:TENTATIVE as tentative, everything else as busy. A file that cannot be read is
// skipped and named in `problems`; the others still count. The files are read side by side on a
// few threads of their own.
class IcsFolderCalendar final : public CalendarEventSource
{
public:
    static constexpr auto folderSettingsKey = "brevaro.calendar-folder";
    static constexpr auto folderEnvironmentVariable = "BREVARO_CALENDAR_DIR";
    // Larger files are skipped: no calendar export comes near it.
    static constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

    // `readers` threads read the files (the calling one among them).
    explicit IcsFolderCalendar(QString folder, int readers = defaultReaders());

    // A quarter of the cores, at most two: the reads are short and the interface shares the machine.
    static int defaultReaders();

    // The folder to read: the environment variable, else the setting, else "brevaro/calendars"
    // in the user's data folder.
    static QString configuredFolder(const QSettings &settings);

    const QString &folder() const { return m_folder; }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end) const override;

    // One file's text; `name` is what a problem message calls it. Appends to `query`.
    static void readText(const QByteArray &text, const QString &name, std::chrono::sys_seconds start,
                         std::chrono::sys_seconds end, CalendarEventQuery &query);

private:
    QString m_folder;
    int m_readers;
};

} // namespace brevaro
