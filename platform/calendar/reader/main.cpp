// brevaro-calendar-reader: reads the calendar files the app hands it, one at a time, and answers
// with their busy times (CalendarReaderProtocol.h). The app runs it as a process of its own so that
// it can stop a file whatever libical does with it: the app watches each file's CPU time and ends
// the process when a file takes too long, and the process may use no more memory than it is given.
#include "platform/calendar/CalendarReaderProtocol.h"
#include "platform/calendar/IcsCalendarFile.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace brevaro {
namespace {

// The requests on standard input: a path and a name, each ended by a zero byte.
class Requests
{
public:
    // False at the end of the input.
    bool next(QString &path, QString &name)
    {
        for (;;) {
            const qsizetype pathEnd = m_buffer.indexOf('\0');
            const qsizetype nameEnd = pathEnd < 0 ? -1 : m_buffer.indexOf('\0', pathEnd + 1);
            if (nameEnd >= 0) {
                path = QString::fromUtf8(m_buffer.constData(), pathEnd);
                name = QString::fromUtf8(m_buffer.constData() + pathEnd + 1, nameEnd - pathEnd - 1);
                m_buffer.remove(0, nameEnd + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_buffer.append(chunk, got);
        }
    }

private:
    QByteArray m_buffer;
};

QByteArray answerFor(const QString &path, const QString &name, const calendarreader::ReaderSettings &settings,
                     const CalendarReadLimits &limits)
{
    using std::chrono::seconds;
    using std::chrono::sys_seconds;
    QByteArray answer;
    try {
        CalendarEventQuery query;
        const bool read = IcsCalendarFile::readFile(path, name, sys_seconds(seconds(settings.start)),
                                                    sys_seconds(seconds(settings.end)), query, limits);
        answer.reserve(qsizetype(query.events.size()) * 18 + 64);
        for (const CalendarEvent &event : query.events)
            calendarreader::appendEvent(answer, event);
        for (const QString &problem : std::as_const(query.problems))
            calendarreader::appendProblem(answer, problem);
        if (!read)
            answer.append(char(calendarreader::Record::skipped));
    } catch (const std::bad_alloc &) {
        answer.clear();
        answer.squeeze();
        calendarreader::appendProblem(
            answer, QStringLiteral("Die Kalenderdatei „%1“ braucht zum Lesen zu viel Speicher und wurde übersprungen.")
                        .arg(name));
        answer.append(char(calendarreader::Record::skipped));
    }
    answer.append(char(calendarreader::Record::done));
    return answer;
}

} // namespace
} // namespace brevaro

int main(int argc, char **argv)
{
    namespace calendarreader = brevaro::calendarreader;
    const std::optional<calendarreader::ReaderSettings> settings = calendarreader::readerSettings(argc, argv);
    if (!settings) {
        std::fputs("brevaro-calendar-reader wird von Brevaro gestartet, nicht von Hand.\n", stderr);
        return 2;
    }
    // Ends with the app, even inside one long call of libical.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(settings->parent))
        return 1;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (settings->memoryBytes > 0) {
        const rlimit memory{rlim_t(settings->memoryBytes), rlim_t(settings->memoryBytes)};
        if (::setrlimit(RLIMIT_AS, &memory) != 0)
            return 1;
    }
    brevaro::CalendarReadLimits limits;
    limits.fileSteps = settings->fileSteps;
    limits.fileOccurrences = settings->fileOccurrences;
    limits.fileTime = std::chrono::milliseconds(settings->fileTimeMilliseconds);
    limits.cpuTimePerMebibyte = std::chrono::milliseconds(settings->cpuTimePerMebibyteMilliseconds);

    if (!calendarreader::sendAll(STDOUT_FILENO, QByteArray(1, char(calendarreader::Record::ready))))
        return 1;
    brevaro::Requests requests;
    QString path;
    QString name;
    while (requests.next(path, name)) {
        if (!calendarreader::sendAll(STDOUT_FILENO, brevaro::answerFor(path, name, *settings, limits)))
            return 1;
    }
    return 0;
}
