#pragma once

#include "platform/calendar/CalendarEvents.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <chrono>

namespace brevaro {

// The most work one file, and one read of all files, may take: steps through recurrence rules,
// occurrences inside the range, and time. Calendar files come from invitations and synced
// accounts, so a few kilobytes may ask for millions of occurrences; real calendars stay far
// below (200 files with 5,000 events take some 20,000 steps).
struct CalendarReadLimits
{
    qint64 fileSteps = 200'000;
    qint64 fileOccurrences = 100'000;
    std::chrono::milliseconds fileTime{1'000};
    qint64 readSteps = 1'000'000;
    qint64 readOccurrences = 300'000;
    std::chrono::milliseconds readTime{3'000};
};

// The calendars of this desktop: every .ics file below one folder (a vdir of collections as
// vdirsyncer and similar tools write it, or exported calendar files), read with libical.
// Recurring events (RRULE, RDATE, EXDATE, overridden instances) are expanded only inside the
// asked range; times carry the zone of their VTIMEZONE, of the system's zone database, or, for
// floating times and all-day events, the system's current zone. TRANSP:TRANSPARENT reads as
// free, STATUS:TENTATIVE as tentative, STATUS:CANCELLED as free (it takes no time), everything
// else as busy. A file that cannot be read, or that needs more work than its share, is skipped and
// named in `problems`; the others still count. An event with a date that does not exist is
// dropped and its file named. The files are read side by side on a few threads of their own.
class IcsFolderCalendar final : public CalendarEventSource
{
public:
    static constexpr auto folderSettingsKey = "brevaro.calendar-folder";
    static constexpr auto folderEnvironmentVariable = "BREVARO_CALENDAR_DIR";
    // Larger files are skipped: no calendar export comes near it.
    static constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

    using Limits = CalendarReadLimits;

    // `readers` threads read the files (the calling one among them).
    explicit IcsFolderCalendar(QString folder, int readers = defaultReaders(), Limits limits = {});

    // A quarter of the cores, at most two: the reads are short and the interface shares the machine.
    static int defaultReaders();

    // The folder to read: the environment variable, else the setting, else "brevaro/calendars"
    // in the user's data folder.
    static QString configuredFolder(const QSettings &settings);

    const QString &folder() const { return m_folder; }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end) const override;

    // One file's text; `name` is what a problem message calls it. Appends to `query`.
    static void readText(const QByteArray &text, const QString &name, std::chrono::sys_seconds start,
                         std::chrono::sys_seconds end, CalendarEventQuery &query, Limits limits = {});

private:
    QString m_folder;
    int m_readers;
    Limits m_limits;
};

} // namespace brevaro
