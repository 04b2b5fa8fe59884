#include "async/Errors.h"
#include "store/TorvaneStore.h"

namespace brevaro {

QCoro::Task<bool> TorvaneStore::runAction(QString label, bool blocksInterface, Operation operation)
{
    // No suspension between the test and the set: two actions started together cannot both pass.
    if (isBusy())
        co_return false;
    const QString previousStatus = status();
    setIsBusy(true);
    setBlocksInterface(blocksInterface);
    setErrorMessage(std::nullopt);
    setStatus(label + QStringLiteral(" läuft …"));

    QPointer<TorvaneStore> self(this);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    if (!failure) {
        // An operation that wrote its own outcome keeps it.
        if (status().endsWith(QStringLiteral("läuft …")))
            setStatus(label + QStringLiteral(" abgeschlossen"));
    } else if (isCancellation(failure)) {
        setStatus(previousStatus);
    } else {
        handleError(failure);
    }
    setIsBusy(false);
    setBlocksInterface(false);
    co_return !failure;
}

} // namespace brevaro
