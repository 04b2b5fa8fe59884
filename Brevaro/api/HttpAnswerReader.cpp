#include "api/HttpAnswerReader.h"

#include "api/GzipInflater.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>

namespace brevaro {

namespace http = boost::beast::http;
using boost::beast::error_code;

// The parser's body: every piece goes straight to the reader, nothing is kept.
struct SinkBody
{
    using value_type = HttpAnswerReader *;

    class reader
    {
    public:
        template<bool isRequest, class Fields>
        reader(http::header<isRequest, Fields> &, value_type &owner) : m_owner(owner)
        {
        }

        void init(const boost::optional<std::uint64_t> &, error_code &ec) { ec = {}; }

        template<class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence &buffers, error_code &ec)
        {
            ec = {};
            std::size_t taken = 0;
            for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
                 ++it) {
                const boost::asio::const_buffer piece = *it;
                if (!m_owner->takeWire(QByteArrayView(static_cast<const char *>(piece.data()), qsizetype(piece.size())))) {
                    ec = http::error::body_limit;
                    return taken;
                }
                taken += piece.size();
            }
            return taken;
        }

        void finish(error_code &ec) { ec = {}; }

    private:
        value_type &m_owner; // the message's body, set after the parser is made
    };
};

struct HttpAnswerReader::Parser
{
    http::response_parser<SinkBody> beast;
    std::unique_ptr<GzipInflater> inflater;
};

namespace {

bool hasOnlyToken(QByteArrayView value, QByteArrayView token)
{
    return value.trimmed().compare(token, Qt::CaseInsensitive) == 0;
}

QString textOf(const error_code &ec)
{
    return QString::fromStdString(ec.message());
}

} // namespace

std::optional<QByteArray> headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpAnswerReader::HttpAnswerReader(bool answerHasNoBody, qint64 bodyLimit, Sink sink,
                                   std::function<bool(const HttpAnswer &)> discardBodyOf)
    : m_noAnswerBody(answerHasNoBody), m_limit(bodyLimit), m_sink(std::move(sink)),
      m_discardBodyOf(std::move(discardBodyOf))
{
    startParser();
}

HttpAnswerReader::~HttpAnswerReader() = default;

void HttpAnswerReader::startParser()
{
    m_parser = std::make_unique<Parser>();
    m_parser->beast.get().body() = this;
    m_parser->beast.header_limit(std::uint32_t(maxHeadBytes));
    // Limits are ours (announced lengths with the head, delivered bytes as they come), so that they
    // hold alike however the bytes were split. The parser stops after the head, which is checked
    // before any body byte is taken.
    m_parser->beast.body_limit(boost::none);
    m_parser->beast.eager(false);
    if (m_noAnswerBody)
        m_parser->beast.skip(true);
    m_headChecked = false;
    m_headScanned = 0;
}

HttpAnswerReader::State HttpAnswerReader::take(QByteArrayView bytes)
{
    if (m_state != State::reading) {
        // Anything after a whole answer was not asked for: the connection can carry nothing more.
        if (!bytes.isEmpty())
            m_bytesAfterAnswer = true;
        return m_state;
    }
    qsizetype offset = 0;
    if (m_pending.isEmpty()) {
        feed(bytes, offset);
        if (m_state == State::reading && offset < bytes.size())
            m_pending = bytes.sliced(offset).toByteArray();
        else if (offset < bytes.size())
            m_bytesAfterAnswer = true;
    } else {
        m_pending.append(bytes);
        feed(m_pending, offset);
        if (m_state != State::reading && offset < m_pending.size())
            m_bytesAfterAnswer = true;
        m_pending.remove(0, offset);
    }
    if (m_state != State::reading)
        m_pending.clear();
    return m_state;
}

void HttpAnswerReader::feed(QByteArrayView bytes, qsizetype &offset)
{
    while (m_state == State::reading && offset < bytes.size()) {
        // A head goes to the parser whole: it would take a head's first lines as they come and
        // judge the rest only once its end is in, so a malformed head would fail or wait depending
        // on how its bytes were split.
        if (!m_headChecked) {
            const qsizetype inReach = std::min(bytes.size() - offset, maxHeadBytes);
            // Nothing comes before a status line (an empty line there would pass for a head's end).
            static constexpr QByteArrayView statusLineStart = "HTTP/";
            const qsizetype known = std::min(inReach, statusLineStart.size());
            if (bytes.sliced(offset, known) != statusLineStart.first(known)) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("no HTTP answer"));
                return;
            }
            const qsizetype from = std::max<qsizetype>(0, m_headScanned - 3);
            if (bytes.sliced(offset + from, inReach - from).indexOf("\r\n\r\n") < 0 && inReach < maxHeadBytes) {
                m_headScanned = inReach;
                return;
            }
        }
        // The parser sees at most this much at once: a head, chunk line or trailer that does not
        // end within it fails alike whether its bytes came in one piece or in many.
        const std::size_t window = std::size_t(std::min<qsizetype>(bytes.size() - offset, maxHeadBytes));
        error_code ec;
        const std::size_t used = m_parser->beast.put(boost::asio::const_buffer(bytes.data() + offset, window), ec);
        offset += qsizetype(used);
        if (m_state != State::reading)
            return;
        if (ec == http::error::need_more) {
            if (bytes.size() - offset >= maxHeadBytes)
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("answer line too long"));
            return;
        }
        if (ec) {
            if (m_stoppedByBody)
                return;
            fail(QNetworkReply::ProtocolFailure, textOf(ec));
            return;
        }
        if (!m_headChecked && m_parser->beast.is_header_done()) {
            if (!checkHead())
                return;
            if (m_state != State::reading || !m_headChecked)
                continue; // an interim answer: the next head follows
        }
        if (m_parser->beast.is_done()) {
            complete();
            return;
        }
        if (used == 0)
            return;
    }
}

void HttpAnswerReader::takeHead()
{
    const auto &message = m_parser->beast.get();
    m_answer.status = int(message.result_int());
    m_answer.headers.clear();
    for (const auto &field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        m_answer.headers.append({QByteArray(name.data(), qsizetype(name.size())),
                                 QByteArray(value.data(), qsizetype(value.size()))});
    }
}

bool HttpAnswerReader::checkHead()
{
    auto &message = m_parser->beast.get();
    const int status = int(message.result_int());
    const unsigned version = message.version();
    if (version != 10 && version != 11) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("unsupported HTTP version"));
        return false;
    }
    if (status < 100 || status > 599 || status == 101) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("unexpected status"));
        return false;
    }
    if (status < 200) {
        // An interim answer (100 Continue and the like): the real one follows on a new parser.
        if (++m_interimAnswers > maxInterimAnswers) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("too many interim answers"));
            return false;
        }
        startParser();
        return true;
    }

    takeHead();

    const bool bodyFollows = !m_noAnswerBody && status != 204 && status != 304;
    // Only plain chunked framing: any other coding, or chunks from an HTTP/1.0 server, could be
    // read differently by a middlebox and shift where this answer ends.
    if (const auto coding = m_answer.header("Transfer-Encoding")) {
        if (!hasOnlyToken(*coding, "chunked") || version != 11 || !m_parser->beast.chunked()) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("unsupported transfer coding"));
            return false;
        }
    }
    const std::optional<QByteArray> contentCoding = m_answer.header("Content-Encoding");
    const bool gzip = contentCoding && (hasOnlyToken(*contentCoding, "gzip") || hasOnlyToken(*contentCoding, "x-gzip"));
    if (bodyFollows && contentCoding && !gzip && !hasOnlyToken(*contentCoding, "identity")) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("unsupported content coding"));
        return false;
    }

    m_keepAlive = version == 11 && m_parser->beast.keep_alive();
    m_discardBody = m_discardBodyOf && m_discardBodyOf(m_answer);
    const boost::optional<std::uint64_t> announced = m_parser->beast.content_length();
    if (bodyFollows && announced && m_discardBody && *announced > std::uint64_t(maxDiscardedBodyBytes)) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("redirect body too long"));
        return false;
    }
    if (bodyFollows && announced && !m_discardBody && *announced > std::uint64_t(std::max<qint64>(m_limit, 0))) {
        m_answer.tooLarge = true;
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("answer too large"));
        return false;
    }
    if (gzip && bodyFollows && !m_discardBody)
        m_parser->inflater = std::make_unique<GzipInflater>();
    m_parser->beast.eager(true);
    m_headChecked = true;
    return true;
}

bool HttpAnswerReader::takeWire(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return true;
    if (m_discardBody) {
        m_discarded += bytes.size();
        if (m_discarded <= maxDiscardedBodyBytes)
            return true;
        m_stoppedByBody = true;
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("redirect body too long"));
        return false;
    }
    if (!m_parser->inflater)
        return deliver(bytes);
    const auto result = m_parser->inflater->inflate(bytes, [this](QByteArrayView piece) { return deliver(piece); });
    if (result == GzipInflater::Result::malformed) {
        m_stoppedByBody = true;
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("malformed compressed answer"));
        return false;
    }
    return result == GzipInflater::Result::ok;
}

bool HttpAnswerReader::deliver(QByteArrayView bytes)
{
    // Up to the limit the bytes are handed on, the rest ends the reading: the sink sees the same
    // bytes however they were split.
    const QByteArrayView fitting = bytes.first(std::min<qsizetype>(bytes.size(), std::max<qint64>(m_limit - m_answer.received, 0)));
    if (!fitting.isEmpty()) {
        m_answer.received += fitting.size();
        if (!m_sink(fitting)) {
            m_answer.sinkFailed = true;
            m_stoppedByBody = true;
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("sink failed"));
            return false;
        }
    }
    if (fitting.size() < bytes.size()) {
        m_answer.tooLarge = true;
        m_stoppedByBody = true;
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("answer too large"));
        return false;
    }
    return true;
}

void HttpAnswerReader::complete()
{
    if (m_parser->inflater && !m_parser->inflater->atEnd()) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("compressed answer ends early"));
        return;
    }
    m_state = State::done;
}

HttpAnswerReader::State HttpAnswerReader::connectionEnded(bool cleanly, QNetworkReply::NetworkError error,
                                                          const QString &detail)
{
    if (m_state != State::reading)
        return m_state;
    // A body framed by the close ends with an orderly close; a reset breaks it off.
    if (cleanly && m_headChecked && m_parser->beast.need_eof()) {
        error_code ec;
        m_parser->beast.put_eof(ec);
        if (m_state != State::reading)
            return m_state;
        if (!ec && m_parser->beast.is_done()) {
            m_keepAlive = false;
            complete();
            return m_state;
        }
    }
    // The parser looks into a head again only once its end is in; a head cut off by the close is
    // judged whole now, so that a malformed one is named so however its bytes came.
    fail(error == QNetworkReply::NoError ? QNetworkReply::RemoteHostClosedError : error, detail);
    return m_state;
}

bool HttpAnswerReader::connectionReusable() const
{
    return m_state == State::done && m_keepAlive && !m_bytesAfterAnswer && m_pending.isEmpty();
}

void HttpAnswerReader::fail(QNetworkReply::NetworkError error, const QString &detail)
{
    if (m_state != State::reading)
        return;
    m_answer.error = error;
    m_answer.errorDetail = detail;
    m_state = State::failed;
}

} // namespace brevaro
