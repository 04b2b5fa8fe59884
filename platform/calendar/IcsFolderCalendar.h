#pragma once

#include "platform/calendar/CalendarEvents.h"
#include "platform/calendar/IcsCalendarFile.h"

#include <QSettings>
#include <QString>

#include <chrono>
#include <stop_token>

namespace brevaro {

// The calendars of this desktop: every .ics file below one folder (a vdir of collections as
// vdirsyncer and similar tools write it, or exported calendar files), read as IcsCalendarFile says.
//
// The files are read by reader processes of their own (brevaro-calendar-reader, built beside the
// app), one file at a time each; more than one side by side only while a file takes long. Each file has its own budget, so one file's cost
// never touches another's: the reader's CPU time for the file is watched from here and the process
// is ended once the file has used up its share, whatever libical was doing; the process may use no
// more memory than the limits give it. A file that is stopped is skipped and named in `problems`,
// and the files after it are read by a new process. A read fails as a whole (`failure`) only when
// the folder cannot be listed, the reader cannot be started, or no file could be read; a stop request
// ends the processes at once.
class IcsFolderCalendar final : public CalendarEventSource
{
public:
    static constexpr auto folderSettingsKey = "brevaro.calendar-folder";
    static constexpr auto folderEnvironmentVariable = "BREVARO_CALENDAR_DIR";
    static constexpr auto readerProgramName = "brevaro-calendar-reader";

    using Limits = CalendarReadLimits;

    // Up to `readers` processes read the files side by side; `readerProgram` is the reader's path.
    explicit IcsFolderCalendar(QString folder, int readers = defaultReaders(), Limits limits = {},
                               QString readerProgram = defaultReaderProgram());

    // A quarter of the cores, at most two: the reads are short and the interface shares the machine.
    static int defaultReaders();
    // The reader beside the running program.
    static QString defaultReaderProgram();

    // The folder to read: the environment variable, else the setting, else "brevaro/calendars"
    // in the user's data folder.
    static QString configuredFolder(const QSettings &settings);

    const QString &folder() const { return m_folder; }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                              std::stop_token stop = {}) const override;

private:
    QString m_folder;
    int m_readers;
    Limits m_limits;
    QString m_readerProgram;
};

} // namespace brevaro
