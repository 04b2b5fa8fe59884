# Shared compile settings and small helpers for the project's targets.

function(brevaro_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(BREVARO_SANITIZE)
    # The sanitizers' instrumentation at -O1 makes GCC see uninitialised reads that are none (in
    # Qt's own inline code); the normal build keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(BREVARO_UNITY_BUILD)
    # A unity batch includes the .cpp files, so GCC takes them for headers and warns about any class
    # there holding a type of the anonymous namespace or one without linkage. Built without this,
    # every warning is a coroutine frame (the compiler's type for one coroutine's locals, defined
    # once) that holds a lambda, an awaiter or a helper of the file's anonymous namespace; no class
    # of ours. A type in a real header holding one would break the one-definition rule, and
    # scripts/check-files-alone, compiling each file alone without this, still refuses it.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(BREVARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Test code itself is light work (the code under test keeps its optimisation): -O1 compiles it in
# less than half the time of -O2.
function(brevaro_set_test_optimization target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
endfunction()

# brevaro_add_library(<name> SOURCES ... DEPENDS ...)
# One static library per subsystem folder; headers are included as "<folder>/<File>.h".
function(brevaro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/..")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  brevaro_set_warnings(${name})
endfunction()

# brevaro_add_test(<name> SOURCES ... DEPENDS ... [LABELS ...] [DEFINITIONS ...] [TOOLS ...] [QML_PLUGINS ...])
# A QtTest test registered with ctest; runs headless with private cache/runtime folders. The tests of
# a folder are compiled into one program (tests_<folder>), in unity batches, so the headers and
# templates they share are compiled once; the test file registers its main function
# (support/TestMain.h) and ctest runs `tests_<folder> <name>`. DEFINITIONS are compile definitions
# of that program, TOOLS programs the test runs (built first), QML_PLUGINS the class names of the
# static QML plugins it loads (imported once per program).
# A test labelled "sanitized" also runs in the sanitizer build (BREVARO_SANITIZE): there the
# folder's program holds only such tests and the target sanitized_tests builds it; the folder's
# other tests are registered but disabled, their code not compiled.
function(brevaro_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS;DEFINITIONS;TOOLS;QML_PLUGINS" ${ARGN})
  get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(_program tests_${_folder})
  if(BREVARO_SANITIZE AND NOT "sanitized" IN_LIST ARG_LABELS)
    add_test(NAME ${name} COMMAND ${_program} ${name})
    brevaro_set_test_environment(${name} LABELS ${ARG_LABELS})
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
    set_property(GLOBAL PROPERTY BREVARO_PROGRAM_OF_${name} ${_program})
    return()
  endif()
  if(NOT TARGET ${_program})
    add_executable(${_program})
    target_link_libraries(${_program} PRIVATE brevaro_testmain)
    brevaro_set_warnings(${_program})
    brevaro_set_test_optimization(${_program})
    if(BREVARO_SANITIZE)
      add_dependencies(sanitized_tests ${_program})
    endif()
  endif()
  target_sources(${_program} PRIVATE ${ARG_SOURCES})
  target_link_libraries(${_program} PRIVATE Qt6::Test ${ARG_DEPENDS})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${_program} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_TOOLS)
    add_dependencies(${_program} ${ARG_TOOLS})
  endif()
  if(ARG_QML_PLUGINS)
    set_property(TARGET ${_program} APPEND PROPERTY BREVARO_QML_PLUGINS ${ARG_QML_PLUGINS})
    get_property(_plugins TARGET ${_program} PROPERTY BREVARO_QML_PLUGINS)
    list(REMOVE_DUPLICATES _plugins)
    list(JOIN _plugins ")\nQ_IMPORT_QML_PLUGIN(" _imports)
    set(_file "${CMAKE_CURRENT_BINARY_DIR}/${_program}_qml_plugins.cpp")
    file(CONFIGURE OUTPUT "${_file}" @ONLY CONTENT
      "// The static QML plugins the program's tests load.\n#include <QtQml/qqmlextensionplugin.h>\n\nQ_IMPORT_QML_PLUGIN(${_imports})\n")
    target_sources(${_program} PRIVATE "${_file}")
    set_source_files_properties("${_file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set_property(GLOBAL PROPERTY BREVARO_PROGRAM_OF_${name} ${_program})
  add_test(NAME ${name} COMMAND ${_program} ${name})
  brevaro_set_test_environment(${name} LABELS ${ARG_LABELS})
endfunction()

# brevaro_add_test_variant(<name> TEST <test> [ARGS ...] [ENVIRONMENT ...])
# One more ctest run of a test registered with brevaro_add_test, with other arguments or environment;
# disabled where that test is.
function(brevaro_add_test_variant name)
  cmake_parse_arguments(ARG "" "TEST" "ARGS;ENVIRONMENT" ${ARGN})
  get_property(_program GLOBAL PROPERTY BREVARO_PROGRAM_OF_${ARG_TEST})
  if(NOT _program)
    message(FATAL_ERROR "brevaro_add_test_variant: no test ${ARG_TEST} was added before ${name}")
  endif()
  add_test(NAME ${name} COMMAND ${_program} ${ARG_TEST} ${ARG_ARGS})
  brevaro_set_test_environment(${name})
  get_test_property(${ARG_TEST} DISABLED _disabled)
  if(_disabled)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
  if(ARG_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/BrevaroTestEnvironment.cmake")

# brevaro_add_qml_module(<target> URI <uri> [DEPENDENCIES <module>...] QML <Name>... [SINGLETONS <Name>...])
# The screens of a feature folder (qml/<Name>.qml) as the QML module <uri> over the target's C++
# types. Each file sits beside the module's qmldir, so it sees the module's types without
# importing it. The files are compiled ahead of time, except in the sanitizer build, which runs
# no screen.
function(brevaro_add_qml_module target)
  cmake_parse_arguments(ARG "" "URI" "DEPENDENCIES;QML;SINGLETONS" ${ARGN})
  set(_files)
  foreach(_name ${ARG_QML})
    set_source_files_properties(qml/${_name}.qml PROPERTIES QT_RESOURCE_ALIAS ${_name}.qml)
    list(APPEND _files qml/${_name}.qml)
  endforeach()
  foreach(_name ${ARG_SINGLETONS})
    set_source_files_properties(qml/${_name}.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  set(_options)
  if(BREVARO_SANITIZE)
    list(APPEND _options NO_CACHEGEN)
  endif()
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    DEPENDENCIES QtQuick ${ARG_DEPENDENCIES}
    QML_FILES ${_files}
    ${_options})
endfunction()
