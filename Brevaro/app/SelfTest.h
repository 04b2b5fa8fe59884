#pragma once

#include <QString>

class QQmlApplicationEngine;

namespace brevaro {

// `--self-test`: start the program as usual, wait until the first frame of its window has been
// rendered, then quit with a non-zero status when QML reported any warning or error on the way.
// CI runs both programs this way, so a broken binding or a misspelled type never goes unnoticed.
class SelfTest
{
public:
    static bool requested(int argc, char **argv);

    // Installs the message handler; call before the engine loads anything.
    static void install();

    // Arranges for the application to quit after the next rendered frame of the engine's
    // top-level window (the first one when called right after loading; or after a generous
    // limit when nothing renders).
    static void finishAfterFirstFrame(QQmlApplicationEngine &engine);

    // Counts a failure of the run that is no QML message, and prints it.
    static void fail(const QString &reason);

    static int problemCount();
};

} // namespace brevaro
