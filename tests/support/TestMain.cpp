#include "support/TestMain.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace brevaro::test {
namespace {

std::map<std::string, TestMainFunction, std::less<>> &registeredTests()
{
    static std::map<std::string, TestMainFunction, std::less<>> tests;
    return tests;
}

// "…/tests/dashboard/tst_trackmap.cpp" -> "tst_trackmap", the name ctest runs it by.
std::string testName(std::string_view sourceFile)
{
    if (const auto slash = sourceFile.find_last_of('/'); slash != std::string_view::npos)
        sourceFile.remove_prefix(slash + 1);
    return std::string(sourceFile.substr(0, sourceFile.find('.')));
}

} // namespace

TestRegistration::TestRegistration(const char *sourceFile, TestMainFunction main)
{
    const std::string name = testName(sourceFile);
    if (!registeredTests().emplace(name, main).second) {
        std::fprintf(stderr, "two tests are named %s\n", name.c_str());
        std::abort();
    }
}

} // namespace brevaro::test

int main(int argc, char *argv[])
{
    const auto &tests = brevaro::test::registeredTests();
    const auto test = argc > 1 ? tests.find(std::string_view(argv[1])) : tests.end();
    if (test == tests.end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : tests)
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // The test runs as if it were a program of its own: its name is the program's name.
    return test->second(argc - 1, argv + 1);
}
