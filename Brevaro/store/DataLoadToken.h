#pragma once

#include <QPointer>
#include <QUuid>

namespace brevaro {

class TorvaneStore;

// Adds a token to the store's `activeDataLoads` and removes it again when destroyed, whatever the
// outcome: the loading indicator shows for as long as the guard lives.
class DataLoadToken
{
public:
    explicit DataLoadToken(TorvaneStore &store);
    ~DataLoadToken();
    DataLoadToken(const DataLoadToken &) = delete;
    DataLoadToken &operator=(const DataLoadToken &) = delete;

private:
    QPointer<TorvaneStore> m_store;
    QUuid m_token;
};

} // namespace brevaro
