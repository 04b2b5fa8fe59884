#pragma once

// The tests of a folder share one program, so the headers they have in common are compiled once.
// Each test file registers its main function under the file's name; the program runs the test
// named first on its command line: `tests_dashboard tst_trackmap [QtTest options]`.

#include <QTest>

#ifdef QT_GUI_LIB
#include <QGuiApplication>
#endif
#ifdef QT_QUICK_LIB
#include <QQuickWindow>
#endif

namespace brevaro::test {

using TestMainFunction = int (*)(int argc, char *argv[]);

struct TestRegistration
{
    TestRegistration(const char *sourceFile, TestMainFunction main);
};

// A test class's static initMain(), where it has one, runs before the application exists.
template <class TestObject>
void callInitMain()
{
    if constexpr (requires { TestObject::initMain(); })
        TestObject::initMain();
}

} // namespace brevaro::test

#define BREVARO_TEST_CONCAT_(a, b) a##b
#define BREVARO_TEST_CONCAT(a, b) BREVARO_TEST_CONCAT_(a, b)

// A test's own main function, written as a lambda: BREVARO_TEST_ENTRY([](int argc, char *argv[]) { … })
#define BREVARO_TEST_ENTRY(...)                                                                         \
    static const ::brevaro::test::TestRegistration BREVARO_TEST_CONCAT(brevaroTestRegistration,        \
                                                                       __COUNTER__)(__FILE__, __VA_ARGS__);

// What QTEST_MAIN and its kin do (the application counts 96 dpi), registered instead of defining
// main().
#define BREVARO_TEST_RUN(TestObject, ...)                                                               \
    BREVARO_TEST_ENTRY([](int argc, char *argv[]) -> int {                                              \
        ::brevaro::test::callInitMain<TestObject>();                                                    \
        __VA_ARGS__                                                                                     \
        TestObject tc;                                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                           \
    })

#define BREVARO_TEST_APPLICATION(Application)                                                           \
    Application app(argc, argv);                                                                        \
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);

#define BREVARO_TEST_MAIN(TestObject) BREVARO_TEST_RUN(TestObject, BREVARO_TEST_APPLICATION(QGuiApplication))
#define BREVARO_TEST_GUILESS_MAIN(TestObject) BREVARO_TEST_RUN(TestObject, BREVARO_TEST_APPLICATION(QCoreApplication))
#define BREVARO_TEST_APPLESS_MAIN(TestObject) BREVARO_TEST_RUN(TestObject)

#ifdef QT_QUICK_LIB
// For tests that compare pictures: one renderer, the software one, on every machine.
#define BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestObject)                                                 \
    BREVARO_TEST_RUN(TestObject, QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);          \
                     QGuiApplication app(argc, argv);)
#endif
