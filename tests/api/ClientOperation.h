#pragma once

#include "api/APIClient.h"

#include <QCoro/QCoroTask>
#include <QMetaType>

#include <functional>

// A call on the client as a column of a test table.
using Operation = std::function<QCoro::Task<void>(const brevaro::APIClient &)>;
Q_DECLARE_METATYPE(Operation)
