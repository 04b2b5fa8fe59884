#pragma once

#include <QString>

namespace brevaro {

// Names the program as both programs do, before anything reads a setting or a standard folder:
// organisation, program name and the version of this build (the release check compares it).
void identifyProgram(const QString &applicationName);

} // namespace brevaro
