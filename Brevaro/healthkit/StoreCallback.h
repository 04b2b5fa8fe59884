#pragma once

#include "async/PendingAnswers.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace brevaro {

// Who answers a health-store operation: the store's worker threads a moment later, or the user on
// the permission page, whenever they choose (which pictures of a screen do not wait for).
enum class StoreAnswerFrom { worker, user };

// Awaits a health-store operation that answers through a callback on any thread; the awaiting
// coroutine resumes on its own thread. `start` must call the callback exactly once.
template <class T>
QCoro::Task<T> awaitStoreCallback(std::function<void(std::function<void(T)>)> start,
                                  StoreAnswerFrom from = StoreAnswerFrom::worker)
{
    std::optional<PendingAnswer> pending;
    if (from == StoreAnswerFrom::worker)
        pending.emplace();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    std::function<void(T)> deliver = [promise](T value) {
        promise->addResult(std::move(value));
        promise->finish();
    };
    start(std::move(deliver));
    co_return co_await future;
}

} // namespace brevaro
