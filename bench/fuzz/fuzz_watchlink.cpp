// libFuzzer target over what the watch connection decodes: a frame from the other program, and a
// spool entry that a crash or a full disk may have cut short. Any bytes must end in a decoded frame,
// a refusal or an entry set aside, never a crash or a sanitizer report; and a spool that held the
// bytes must open again afterwards without them.
//
// Input: byte 0 picks the target (0: a frame; 1 to 4: the spool's context, received state, a queued
// user-info item or a queued file), the rest is the bytes.

#include "platform/watch/WatchCbor.h"
#include "platform/watch/WatchSpool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace brevaro;

const char *const spoolEntries[] = {"context.cbor", "received.cbor", "userinfo-0000000000000001.cbor",
                                    "file-0a.cbor"};

void openSpoolHolding(const char *name, QByteArrayView bytes)
{
    // In memory where the system has it: the target is the decoding, not the disk.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz-watchlink-XXXXXX")
                                                                         : QDir::tempPath() + QStringLiteral("/fuzz-watchlink-XXXXXX"));
    QDir folder(root.path());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    QFile entry(folder.filePath(QString::fromLatin1(name)));
    if (!entry.open(QIODevice::WriteOnly))
        __builtin_trap();
    entry.write(bytes.data(), bytes.size());
    entry.close();
    if (QByteArrayView(name).startsWith("file-")) {
        QFile data(folder.filePath(QStringLiteral("file-0a.data")));
        if (!data.open(QIODevice::WriteOnly))
            __builtin_trap();
    }
    WatchSpool first(root.path());
    if (!first.open())
        __builtin_trap();
    // Whatever the entry held, it was taken or set aside: a second start finds nothing to refuse.
    WatchSpool second(root.path());
    if (!second.open() || !second.unreadableEntries().isEmpty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const std::size_t target = data[0] % 5;
    if (target == 0) {
        if (const auto frame = watchcbor::readFrame(bytes)) {
            // A decoded frame holds only what fits into the bounds.
            if (frame->body.size() > watchcbor::maxItems || frame->metadata.size() > watchcbor::maxItems)
                __builtin_trap();
        }
        return 0;
    }
    openSpoolHolding(spoolEntries[target - 1], bytes);
    return 0;
}
