/*
 * Encodes and decodes the app–reader protocol. Settings travel as eight decimal command-line
 * arguments, file requests as two zero-terminated UTF-8 strings, and answers as records tagged by
 * one byte with raw native-order numbers. appendEvent and appendProblem build records;
 * AnswerReader buffers incoming bytes and parses whole records, collecting one file's events and
 * problems until a done record, then hands them out through takeFile.
 */
#include "platform/calendar/CalendarReaderProtocol.h"

#include <QStringList>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace brevaro::calendarreader {

namespace {

template <class Number>
void appendNumber(QByteArray &out, Number value)
{
    // Copies the value's bytes as they lie in memory, which is why numbers go in native byte
    // order.
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <class Number>
Number numberAt(const char *data)
{
    Number value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Each setting in the order of ReaderSettings' fields.
constexpr int settingCount = 8;

std::int64_t *settingFields(ReaderSettings &settings, int index)
{
    // This one table drives both readerArguments and readerSettings, so argument i is always field
    // i on both ends.
    std::int64_t *const fields[settingCount] = {&settings.start,
                                                &settings.end,
                                                &settings.fileSteps,
                                                &settings.fileOccurrences,
                                                &settings.fileTimeMilliseconds,
                                                &settings.cpuTimePerMebibyteMilliseconds,
                                                &settings.memoryBytes,
                                                &settings.parent};
    return fields[index];
}

} // namespace

QStringList readerArguments(const ReaderSettings &settings)
{
    ReaderSettings copy = settings;
    QStringList arguments;
    for (int i = 0; i < settingCount; ++i)
        arguments << QString::number(*settingFields(copy, i));
    return arguments;
}

std::optional<ReaderSettings> readerSettings(int argc, const char *const *argv)
{
    // argv[0] is the program name, so exactly nine entries are expected.
    if (argc != settingCount + 1)
        return std::nullopt;
    ReaderSettings settings;
    for (int i = 0; i < settingCount; ++i) {
        const std::string_view text(argv[i + 1]);
        std::int64_t *field = settingFields(settings, i);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *field);
        // An empty argument, trailing text such as "12x", or a value beyond int64 rejects the
        // whole command line.
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
    }
    return settings;
}

QByteArray fileRequest(const QString &path, const QString &name)
{
    return path.toUtf8() + '\0' + name.toUtf8() + '\0';
}

bool sendAll(int descriptor, const QByteArray &bytes)
{
    bool socket = true;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const char *const from = bytes.constData() + sent;
        const auto size = std::size_t(bytes.size() - sent);
        // send() with MSG_NOSIGNAL works only on sockets. ENOTSOCK switches this piece and every
        // later one to write().
        ssize_t step = socket ? ::send(descriptor, from, size, MSG_NOSIGNAL) : ::write(descriptor, from, size);
        if (step < 0 && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (step < 0 && errno == EINTR)
            continue;
        // A zero-byte step or any other error counts as the other end being gone.
        if (step <= 0)
            return false;
        sent += step;
    }
    return true;
}

void appendEvent(QByteArray &out, const CalendarEvent &event)
{
    out.append(char(Record::event));
    appendNumber<std::int64_t>(out, event.start.time_since_epoch().count());
    appendNumber<std::int64_t>(out, event.end.time_since_epoch().count());
    out.append(char(event.availability));
}

void appendProblem(QByteArray &out, const QString &problem)
{
    // The text is cut to maximumProblemBytes, because AnswerReader treats any longer length as
    // broken.
    QByteArray text = problem.toUtf8().left(maximumProblemBytes);
    out.append(char(Record::problem));
    appendNumber<std::uint32_t>(out, std::uint32_t(text.size()));
    out.append(text);
}

AnswerReader::Status AnswerReader::next()
{
    const auto available = [&] { return m_buffer.size() - m_read; };
    Status status = Status::waiting;
    // Records are consumed until ready or fileDone turns up. Event, problem and skipped records
    // are absorbed, and parsing goes on.
    while (status == Status::waiting && available() > 0) {
        const char *const at = m_buffer.constData() + m_read;
        switch (at[0]) {
        case Record::ready:
            m_read += 1;
            status = Status::ready;
            break;
        case Record::skipped:
            m_read += 1;
            m_skippedNext = true;
            break;
        case Record::done:
            m_read += 1;
            status = Status::fileDone;
            break;
        case Record::event: {
            // One tag byte, two int64 times and one availability byte make 18 bytes.
            constexpr qsizetype size = 1 + 2 * sizeof(std::int64_t) + 1;
            // An incomplete record is not consumed: m_read stays on its tag, so the next call
            // starts over there.
            if (available() < size)
                return Status::waiting;
            const auto start = numberAt<std::int64_t>(at + 1);
            const auto end = numberAt<std::int64_t>(at + 1 + sizeof(std::int64_t));
            const auto availability = static_cast<unsigned char>(at[size - 1]);
            // Any of these makes the stream broken: availability above tentative, an end before
            // the start, or an event beyond m_mostEvents for one file.
            if (availability > unsigned(CalendarEventAvailability::tentative) || end < start
                || qint64(m_file.events.size()) >= m_mostEvents)
                return Status::broken;
            m_file.events.push_back({std::chrono::sys_seconds(std::chrono::seconds(start)),
                                     std::chrono::sys_seconds(std::chrono::seconds(end)),
                                     CalendarEventAvailability(availability)});
            m_read += size;
            break;
        }
        case Record::problem: {
            constexpr qsizetype head = 1 + sizeof(std::uint32_t);
            if (available() < head)
                return Status::waiting;
            const auto length = numberAt<std::uint32_t>(at + 1);
            // The length is checked before waiting for its bytes, so a bogus length never makes
            // the reader wait for it. More than 16 problems for one file is broken too.
            if (length > maximumProblemBytes || m_file.problems.size() >= 16)
                return Status::broken;
            if (available() < head + qsizetype(length))
                return Status::waiting;
            m_file.problems << QString::fromUtf8(at + head, qsizetype(length));
            m_read += head + qsizetype(length);
            break;
        }
        default:
            return Status::broken;
        }
    }
    // Keep only what is not read yet.
    if (m_read > 0 && (m_read == m_buffer.size() || m_read > 65'536)) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    return status;
}

CalendarEventQuery AnswerReader::takeFile()
{
    // The skipped mark moves to m_skipped for the file just taken and is cleared for the next
    // file.
    m_skipped = std::exchange(m_skippedNext, false);
    return std::exchange(m_file, CalendarEventQuery{});
}

} // namespace brevaro::calendarreader
