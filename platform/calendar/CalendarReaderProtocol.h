#pragma once

#include "platform/calendar/CalendarEvents.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What the app and its calendar reader process (brevaro-calendar-reader) say to each other over the
// reader's standard input and output. Both are built together and run on one machine: numbers go in
// the machine's own byte order.
//
// The app starts the reader with the range and the limits on its command line (readerArguments),
// then hands it one file at a time: its path and the name that problem messages use, each ended by
// a zero byte. The reader first says it is ready, then answers each file with its events and
// problems and a mark that the file is done.
namespace brevaro::calendarreader {

enum Record : char {
    ready = 'r',
    event = 'e',   // start, end (int64 seconds since 1970), availability (one byte)
    problem = 'p', // length (uint32), the German sentence in UTF-8
    skipped = 's', // the file gave nothing (a problem says why)
    done = 'd',
};

// The longest problem sentence the app takes from the reader.
inline constexpr std::uint32_t maximumProblemBytes = 4096;

struct ReaderSettings
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t fileSteps = 0;
    std::int64_t fileOccurrences = 0;
    std::int64_t fileTimeMilliseconds = 0;
    std::int64_t cpuTimePerMebibyteMilliseconds = 0;
    // Address space of the reader process; 0 for none (a sanitizer's shadow memory takes terabytes).
    std::int64_t memoryBytes = 0;
    // The process whose death ends the reader.
    std::int64_t parent = 0;
};

QStringList readerArguments(const ReaderSettings &settings);
std::optional<ReaderSettings> readerSettings(int argc, const char *const *argv);

QByteArray fileRequest(const QString &path, const QString &name);

// Writes all of `bytes` to the socket (or pipe) `descriptor`; false once the other end is gone.
// Never raises SIGPIPE.
bool sendAll(int descriptor, const QByteArray &bytes);

void appendEvent(QByteArray &out, const CalendarEvent &event);
void appendProblem(QByteArray &out, const QString &problem);

// Takes the reader's answer as it arrives, in pieces of any size.
class AnswerReader
{
public:
    enum class Status {
        waiting,  // more bytes needed
        ready,    // the reader said it is ready
        fileDone, // the current file's answer is complete: take it with takeFile()
        broken,   // the reader said something it never says; it cannot be trusted further
    };

    explicit AnswerReader(qint64 mostEvents)
        : m_mostEvents(mostEvents)
    {
    }
    void append(const char *data, qsizetype size) { m_buffer.append(data, size); }
    // The next thing said in the bytes appended so far.
    Status next();
    CalendarEventQuery takeFile();
    // Whether the file just done was skipped.
    bool skipped() const { return m_skipped; }

private:
    const qint64 m_mostEvents;
    QByteArray m_buffer;
    qsizetype m_read = 0;
    CalendarEventQuery m_file;
    bool m_skippedNext = false;
    bool m_skipped = false;
};

} // namespace brevaro::calendarreader
