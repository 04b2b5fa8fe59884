#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The resident set of this process as the kernel reports it, for the benchmarks that measure it.
namespace brevaro::bench {

// VmHWM, VmRSS, RssAnon or RssFile of this process in kB; -1 when it cannot be read.
inline qint64 statusKB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Sets the high-water mark (VmHWM) back to the current resident set.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace brevaro::bench
