#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brevaro::test {

// Collects every warning, critical and fatal message while installed, for tests that fail on any
// QML warning. QtInfoMsg sorts above QtWarningMsg, so the types are compared one by one.
class QmlProblems
{
public:
    void install() { previous() = qInstallMessageHandler(&record); }
    void uninstall() { qInstallMessageHandler(previous()); }
    static QStringList &all()
    {
        static QStringList problems;
        return problems;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            all() << message;
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace brevaro::test
