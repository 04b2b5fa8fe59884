// libFuzzer target over the reading of HTTP answers: any bytes from the connection must end in a
// whole answer, a failure or a wait for more, never a crash or a sanitizer report; never more than
// the limit reaches the sink; and the outcome is the same whether the bytes come in one piece or in
// many (an in-memory connection replays them in pieces the input chooses), with the connection left
// open and after its close.
//
// Input: byte 0 picks the request's kind (HEAD, redirects discarded) and the limit, byte 1 seeds
// the piece sizes, the rest is what the server sent.

#include "api/HttpAnswerReader.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>

namespace {

using namespace brevaro;

struct Outcome
{
    HttpAnswerReader::State state;
    std::optional<int> status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QNetworkReply::NetworkError error;
    bool tooLarge;
    bool sinkFailed;
    bool reusable;
    qint64 received;
    QByteArray body; // only for whole answers
};

// Plays the server's bytes to a reader in pieces of the given sizes (0: all at once), then the
// connection's orderly close.
Outcome replay(QByteArrayView wire, std::uint8_t kind, std::uint8_t pieceSeed, bool closeAtEnd)
{
    const qint64 limit = (kind & 0x0f) == 0 ? 0 : qint64(1) << ((kind & 0x0f) + 2);
    const bool head = kind & 0x10;
    const bool discardRedirects = kind & 0x20;
    qint64 taken = 0;
    QCryptographicHash body(QCryptographicHash::Sha256);
    const bool refuseAt = kind & 0x40;
    HttpAnswerReader reader(
        head, limit,
        [&](QByteArrayView piece) {
            taken += piece.size();
            if (taken > limit)
                __builtin_trap(); // more than the limit reached the sink
            body.addData(piece);
            return !(refuseAt && taken > limit / 2);
        },
        [discardRedirects](const HttpAnswer &answer) {
            return discardRedirects && answer.status >= 300 && answer.status < 400;
        });

    qsizetype at = 0;
    std::uint32_t state = pieceSeed | 1u;
    // Bytes after the end still reach the reader: a connection that receives them is not reused,
    // whenever they come (the pool drops an idle connection that receives anything).
    while (at < wire.size()) {
        qsizetype size = wire.size() - at;
        if (pieceSeed != 0) {
            state = state * 1103515245u + 12345u;
            size = std::min<qsizetype>(size, 1 + qsizetype((state >> 16) % 97));
        }
        reader.take(wire.sliced(at, size));
        at += size;
    }
    if (closeAtEnd)
        reader.connectionEnded(true, QNetworkReply::RemoteHostClosedError, QString());

    const HttpAnswer &answer = reader.answer();
    if (answer.received != taken)
        __builtin_trap();
    return {reader.state(), answer.status, answer.headers, answer.error, answer.tooLarge, answer.sinkFailed,
            reader.connectionReusable(), answer.received,
            reader.state() == HttpAnswerReader::State::done ? body.result() : QByteArray()};
}

bool same(const Outcome &a, const Outcome &b)
{
    return a.state == b.state && a.status == b.status && a.headers == b.headers && a.error == b.error
           && a.tooLarge == b.tooLarge && a.sinkFailed == b.sinkFailed && a.reusable == b.reusable
           && (a.state != HttpAnswerReader::State::done || (a.received == b.received && a.body == b.body));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArrayView wire(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    for (const bool close : {false, true}) {
        const Outcome whole = replay(wire, data[0], 0, close);
        const Outcome split = replay(wire, data[0], data[1] == 0 ? 1 : data[1], close);
        if (!same(whole, split))
            __builtin_trap(); // the pieces changed the outcome
    }
    return 0;
}
