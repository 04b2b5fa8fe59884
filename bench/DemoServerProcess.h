#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <unistd.h>

// The demo server as a process of its own on a free port, its files in `folder`, for the
// benchmarks that run the app against a server that answers. The second account signs in with
// `memberPassword`.
namespace brevaro::bench {

class DemoServerProcess
{
public:
    static constexpr auto memberEmail = "nutzer@brevaro.example";
    static constexpr auto memberPassword = "bench-member-secret";

    explicit DemoServerProcess(const QString &folder)
    {
        m_process.setProgram(QStringLiteral(BREVARO_DEMO_SERVER));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                                folder + QStringLiteral("/port"), QStringLiteral("--state-file"),
                                folder + QStringLiteral("/state.json"), QStringLiteral("--member-password"),
                                QString::fromLatin1(memberPassword)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        QFile portFile(folder + QStringLiteral("/port"));
        for (int i = 0; i < 400 && m_port == 0 && m_process.state() != QProcess::NotRunning; ++i) {
            QThread::msleep(50);
            if (portFile.open(QIODevice::ReadOnly)) {
                m_port = quint16(portFile.readAll().trimmed().toUInt());
                portFile.close();
            }
        }
    }
    ~DemoServerProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    DemoServerProcess(const DemoServerProcess &) = delete;
    DemoServerProcess &operator=(const DemoServerProcess &) = delete;

    // 0 when it did not start.
    quint16 port() const { return m_port; }
    // Its CPU seconds so far.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() <= 12)
            return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace brevaro::bench
