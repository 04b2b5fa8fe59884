#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace brevaro {

class SessionManager;

// Signs in to the server's demo account through the action runner, as the sign-in screen's demo
// button does, and loads the account's data. Nothing on success; otherwise a German text saying
// what went wrong. The start-up checks and the screenshot command use it.
QCoro::Task<std::optional<QString>> signInToDemo(QPointer<SessionManager> session);

} // namespace brevaro
