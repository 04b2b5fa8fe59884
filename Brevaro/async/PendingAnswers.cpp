/*
 * A process-wide atomic counter: each live PendingAnswer adds one, and pendingAnswers() reads the
 * total.
 */
#include "async/PendingAnswers.h"

#include <atomic>

namespace brevaro {
namespace {

std::atomic<int> outstanding{0};

} // namespace

PendingAnswer::PendingAnswer()
{
    outstanding.fetch_add(1);
}

PendingAnswer::~PendingAnswer()
{
    outstanding.fetch_sub(1);
}

int pendingAnswers()
{
    return outstanding.load();
}

} // namespace brevaro
