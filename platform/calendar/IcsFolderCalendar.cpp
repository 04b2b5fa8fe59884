#include "platform/calendar/IcsFolderCalendar.h"

#include "platform/calendar/CalendarReaderProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

extern char **environ;

namespace brevaro {

namespace {

using std::chrono::sys_seconds;
using ReaderClock = std::chrono::steady_clock;

// A file descriptor, closed when it goes.
class OwnedDescriptor
{
public:
    explicit OwnedDescriptor(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
    ~OwnedDescriptor() { reset(); }
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }
    void reset()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};

QString readerProblem(const char *sentence, const QString &name)
{
    return QString::fromUtf8(sentence).arg(name);
}

// One reader process, talking over a socket that is its standard input and output.
class ReaderProcess
{
public:
    // None when the program cannot be started.
    static std::unique_ptr<ReaderProcess> start(const QString &program, const QStringList &arguments,
                                                qint64 mostEvents)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return nullptr;
        OwnedDescriptor ours(ends[0]);
        OwnedDescriptor theirs(ends[1]);
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> texts{path};
        for (const QString &argument : arguments)
            texts.push_back(argument.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        // Standard input and output are the socket; nothing else of the app's is handed on.
        ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // Signals the app blocks or ignores are the reader's default again.
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
            sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        if (failed != 0)
            return nullptr;
        return std::unique_ptr<ReaderProcess>(new ReaderProcess(pid, ours.release(), mostEvents));
    }

    ReaderProcess(const ReaderProcess &) = delete;
    ReaderProcess &operator=(const ReaderProcess &) = delete;
    ~ReaderProcess()
    {
        m_socket.reset();
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    int socket() const { return m_socket.get(); }

    // The process's CPU time so far (the clock on the wall where the system gives none).
    std::chrono::nanoseconds cpuTime() const
    {
        timespec now{};
        if (!m_hasCpuClock || ::clock_gettime(m_cpuClock, &now) != 0)
            return ReaderClock::now().time_since_epoch();
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    bool send(const QByteArray &bytes) { return calendarreader::sendAll(m_socket.get(), bytes); }

    // What the process said; none once it has ended or said something it never says.
    struct Said
    {
        bool ready = false;
        std::optional<CalendarEventQuery> file;
        bool skipped = false;
        bool ended = false;
    };
    Said receive()
    {
        Said said;
        char chunk[65'536];
        const ssize_t got = ::read(m_socket.get(), chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return said;
        if (got <= 0) {
            said.ended = true;
            return said;
        }
        m_answer.append(chunk, got);
        for (;;) {
            switch (m_answer.next()) {
            case calendarreader::AnswerReader::Status::waiting:
                return said;
            case calendarreader::AnswerReader::Status::ready:
                said.ready = true;
                break;
            case calendarreader::AnswerReader::Status::fileDone:
                // One file at a time: the next one is handed out only after this one.
                said.file = m_answer.takeFile();
                said.skipped = m_answer.skipped();
                return said;
            case calendarreader::AnswerReader::Status::broken:
                said.ended = true;
                return said;
            }
        }
    }

private:
    ReaderProcess(pid_t pid, int socket, qint64 mostEvents)
        : m_pid(pid)
        , m_socket(socket)
        , m_answer(mostEvents)
    {
        m_hasCpuClock = ::clock_getcpuclockid(pid, &m_cpuClock) == 0;
    }

    pid_t m_pid;
    OwnedDescriptor m_socket;
    calendarreader::AnswerReader m_answer;
    clockid_t m_cpuClock{};
    bool m_hasCpuClock = false;
};

struct FolderFile
{
    QString path;
    // What a problem message calls it: the path below the folder.
    QString name;
    qint64 size = 0;
};

struct FileOutcome
{
    CalendarEventQuery query;
    bool skipped = false;
};

// Reads the files through reader processes, each file within its own budget.
class ReadSupervisor
{
public:
    ReadSupervisor(const std::vector<FolderFile> &files, const CalendarReadLimits &limits, QString program,
                   QStringList arguments, int readers)
        : m_files(files)
        , m_limits(limits)
        , m_program(std::move(program))
        , m_arguments(std::move(arguments))
        , m_slots(std::size_t(std::clamp(readers, 1, int(std::max<std::size_t>(files.size(), 1)))))
    {
    }

    // Fills `outcomes` (one per file, in order) for the files listed in `pending`. Returns a failure
    // of the whole read, or none.
    std::optional<QString> run(const std::vector<std::size_t> &pending, std::vector<FileOutcome> &outcomes,
                               std::stop_token stop)
    {
        const OwnedDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake.get() < 0)
            return cannotStart();
        const std::stop_callback onStop(stop, [&wake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
        });
        std::size_t next = 0;
        for (;;) {
            if (stop.stop_requested())
                return cancelled();
            for (Slot &slot : m_slots) {
                if (slot.file || next >= pending.size())
                    continue;
                if (!slot.process) {
                    if (!mayStartReader())
                        continue;
                    // The reader condenses a file's occurrences and counts them against its limit
                    // every so many; more than that is no answer of a sound reader.
                    slot.process = ReaderProcess::start(m_program, m_arguments, 2 * m_limits.fileOccurrences + 4096);
                    slot.ready = false;
                    if (!slot.process)
                        return cannotStart();
                }
                slot.file = pending[next++];
                const FolderFile &file = m_files[*slot.file];
                slot.cpuAtStart = slot.process->cpuTime();
                slot.startedAt = ReaderClock::now();
                // A process that is gone is noticed below, as the end of its socket.
                slot.process->send(calendarreader::fileRequest(file.path, file.name));
            }
            std::vector<pollfd> watched{{wake.get(), POLLIN, 0}};
            std::vector<Slot *> busy;
            for (Slot &slot : m_slots) {
                if (slot.file) {
                    watched.push_back({slot.process->socket(), POLLIN, 0});
                    busy.push_back(&slot);
                }
            }
            if (busy.empty())
                return std::nullopt;
            // The budgets are looked at a few times a second; answers wake the loop at once.
            const int ready = ::poll(watched.data(), nfds_t(watched.size()), 50);
            if (stop.stop_requested())
                return cancelled();
            if (ready < 0 && errno != EINTR)
                return cannotStart();
            for (std::size_t i = 0; i < busy.size(); ++i) {
                Slot &slot = *busy[i];
                if (watched[i + 1].revents != 0) {
                    if (const std::optional<QString> failure = take(slot, outcomes))
                        return failure;
                }
                if (slot.file && overBudget(slot))
                    stopFile(slot, outcomes,
                             "Die Kalenderdatei „%1“ braucht zu lange zum Lesen und wurde übersprungen.");
            }
        }
    }

private:
    struct Slot
    {
        std::unique_ptr<ReaderProcess> process;
        bool ready = false;
        std::optional<std::size_t> file;
        std::chrono::nanoseconds cpuAtStart{};
        ReaderClock::time_point startedAt;
    };

    // The first reader reads alone while its files are quick (starting one costs more than most
    // files); another starts only when every reader is in a file that takes long, so that such a
    // file does not hold up the others.
    bool mayStartReader() const
    {
        constexpr std::chrono::milliseconds spareAfter{50};
        const ReaderClock::time_point now = ReaderClock::now();
        return std::none_of(m_slots.begin(), m_slots.end(), [&](const Slot &slot) {
            return slot.process && (!slot.file || now - slot.startedAt < spareAfter);
        });
    }

    static QString cannotStart()
    {
        return QStringLiteral("Das Programm, das die Kalender liest, ließ sich nicht starten.");
    }
    static QString cancelled() { return QStringLiteral("Das Lesen der Kalender wurde abgebrochen."); }

    std::optional<QString> take(Slot &slot, std::vector<FileOutcome> &outcomes)
    {
        ReaderProcess::Said said = slot.process->receive();
        slot.ready = slot.ready || said.ready;
        if (said.file) {
            outcomes[*slot.file] = {std::move(*said.file), said.skipped};
            slot.file.reset();
            return std::nullopt;
        }
        if (!said.ended)
            return std::nullopt;
        // A process that ends before it is ready cannot read any file.
        if (!slot.ready)
            return cannotStart();
        stopFile(slot, outcomes, "Beim Lesen der Kalenderdatei „%1“ brach das Leseprogramm ab; die Datei wurde "
                                 "übersprungen.");
        return std::nullopt;
    }

    bool overBudget(const Slot &slot) const
    {
        const FolderFile &file = m_files[*slot.file];
        const auto budget = m_limits.fileCpuTime + m_limits.cpuTimePerMebibyte * file.size / (1024 * 1024);
        return slot.process->cpuTime() - slot.cpuAtStart > budget
            || ReaderClock::now() - slot.startedAt > m_limits.fileWallTime;
    }

    // Ends the slot's process and skips its file; the next file gets a new process.
    void stopFile(Slot &slot, std::vector<FileOutcome> &outcomes, const char *problem)
    {
        slot.process.reset();
        FileOutcome &outcome = outcomes[*slot.file];
        outcome.query.problems = QStringList{readerProblem(problem, m_files[*slot.file].name)};
        outcome.skipped = true;
        slot.file.reset();
    }

    const std::vector<FolderFile> &m_files;
    const CalendarReadLimits m_limits;
    const QString m_program;
    const QStringList m_arguments;
    std::vector<Slot> m_slots;
};

} // namespace

IcsFolderCalendar::IcsFolderCalendar(QString folder, int readers, Limits limits, QString readerProgram)
    : m_folder(std::move(folder))
    , m_readers(std::max(1, readers))
    , m_limits(limits)
    , m_readerProgram(std::move(readerProgram))
{
}

int IcsFolderCalendar::defaultReaders()
{
    return std::clamp(QThread::idealThreadCount() / 4, 1, 2);
}

QString IcsFolderCalendar::defaultReaderProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(readerProgramName));
}

QString IcsFolderCalendar::configuredFolder(const QSettings &settings)
{
    const QString fromEnvironment = qEnvironmentVariable(folderEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = settings.value(QLatin1String(folderSettingsKey)).toString();
    if (!fromSettings.isEmpty())
        return fromSettings;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brevaro/calendars");
}

CalendarEventQuery IcsFolderCalendar::events(sys_seconds start, sys_seconds end, std::stop_token stop) const
{
    CalendarEventQuery query;
    const QDir root(m_folder);
    if (m_folder.isEmpty() || !root.exists())
        return query;
    if (!QFileInfo(m_folder).isReadable()) {
        query.failure = QStringLiteral("Der Kalenderordner „%1“ lässt sich nicht lesen.").arg(m_folder);
        return query;
    }
    QStringList paths;
    // Folders are not followed through links, so a link loop cannot trap the reader.
    QDirIterator found(m_folder, {QStringLiteral("*.ics")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext())
        paths << found.next();
    paths.sort();
    std::vector<FolderFile> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString &path : std::as_const(paths))
        files.push_back({path, root.relativeFilePath(path), QFileInfo(path).size()});
    if (files.empty())
        return query;

    std::vector<FileOutcome> outcomes(files.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].size > IcsCalendarFile::maximumSize)
            outcomes[i] = {{{}, {IcsCalendarFile::tooLargeText(files[i].name)}}, true};
        else
            pending.push_back(i);
    }
    calendarreader::ReaderSettings settings;
    settings.start = start.time_since_epoch().count();
    settings.end = end.time_since_epoch().count();
    settings.fileSteps = m_limits.fileSteps;
    settings.fileOccurrences = m_limits.fileOccurrences;
    settings.fileTimeMilliseconds = m_limits.fileTime.count();
    settings.cpuTimePerMebibyteMilliseconds = m_limits.cpuTimePerMebibyte.count();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory.
    settings.memoryBytes = 0;
#else
    settings.memoryBytes = m_limits.readerMemory;
#endif
    settings.parent = ::getpid();
    ReadSupervisor supervisor(files, m_limits, m_readerProgram, calendarreader::readerArguments(settings), m_readers);
    if (const std::optional<QString> failure = supervisor.run(pending, outcomes, stop)) {
        query.failure = *failure;
        query.cancelled = stop.stop_requested();
        return query;
    }
    // Put together in name order, as one reader would.
    bool anyRead = false;
    for (FileOutcome &outcome : outcomes) {
        anyRead = anyRead || !outcome.skipped;
        query.events.insert(query.events.end(), outcome.query.events.begin(), outcome.query.events.end());
        query.problems << outcome.query.problems;
    }
    if (!anyRead)
        query.failure = QStringLiteral("Keine der Kalenderdateien ließ sich lesen.");
    return query;
}

} // namespace brevaro
