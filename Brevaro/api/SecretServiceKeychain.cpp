#include "api/SecretServiceKeychain.h"

#include "async/OneShotEvent.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace brevaro {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <class Job>
std::unique_ptr<Job, DeleteLater> makeJob(const KeychainBackend::Address &address)
{
    std::unique_ptr<Job, DeleteLater> job(new Job(address.service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(address.synchronizable ? address.account + QStringLiteral("|synchronizable") : address.account);
    return job;
}

// The finished signal is connected before the job starts, so an early answer cannot be missed.
QCoro::Task<void> run(QKeychain::Job &job)
{
    OneShotEvent done;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [done](QKeychain::Job *) mutable { done.set(); });
    job.start();
    co_await done;
}

KeychainBackend::Reply replyOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {};
    case QKeychain::EntryNotFound:
        return {KeychainBackend::itemNotFound, {}, {}};
    default:
        return {static_cast<std::int32_t>(job.error()), job.errorString(), {}};
    }
}

} // namespace

QCoro::Task<KeychainBackend::Reply> SecretServiceKeychain::copyMatching(Address address)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(address);
    co_await run(*job);
    Reply reply = replyOf(*job);
    if (reply.status == success)
        reply.data = job->binaryData();
    co_return reply;
}

QCoro::Task<KeychainBackend::Reply> SecretServiceKeychain::update(Address address, QByteArray data,
                                                                  KeychainAccessibility accessibility)
{
    const Reply existing = co_await copyMatching(address);
    if (existing.status != success)
        co_return existing;
    co_return co_await add(std::move(address), std::move(data), accessibility);
}

QCoro::Task<KeychainBackend::Reply> SecretServiceKeychain::add(Address address, QByteArray data, KeychainAccessibility)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(address);
    job->setBinaryData(data);
    co_await run(*job);
    co_return replyOf(*job);
}

QCoro::Task<KeychainBackend::Reply> SecretServiceKeychain::remove(Address address)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(address);
    co_await run(*job);
    co_return replyOf(*job);
}

} // namespace brevaro
