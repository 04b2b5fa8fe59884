#pragma once

#include <QStringList>
#include <QtGlobal>

namespace brevaro::test {

// Collects every warning, critical and fatal message (QML's included) while installed, and still
// hands each message on to the previous handler.
class QtWarnings
{
public:
    static void install() { previous() = qInstallMessageHandler(record); }
    static void uninstall() { qInstallMessageHandler(previous()); }
    static QStringList &problems()
    {
        static QStringList list;
        return list;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // QtInfoMsg sorts above QtWarningMsg, so compare the types one by one.
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            problems() << message;
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace brevaro::test
