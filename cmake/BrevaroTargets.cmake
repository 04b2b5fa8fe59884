# Shared compile settings and small helpers for the project's targets.

function(brevaro_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(BREVARO_SANITIZE)
    # The sanitizers' instrumentation at -O1 makes GCC see uninitialised reads that are none (in
    # Qt's own inline code); the normal build keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(BREVARO_UNITY_BUILD)
    # A unity batch includes the .cpp files, so GCC takes them for headers and warns about every
    # class (coroutine frames included) holding a type from the file's anonymous namespace.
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

# brevaro_add_test(<name> SOURCES ... DEPENDS ... [LABELS ...])
# A QtTest executable registered with ctest; runs headless with private cache/runtime folders.
# In a folder that sets BREVARO_TEST_SANITIZED, the test also runs in the sanitizer build
# (label "sanitized", built by the target sanitized_tests).
function(brevaro_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPENDS})
  brevaro_set_warnings(${name})
  brevaro_set_test_optimization(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(BREVARO_TEST_SANITIZED)
    list(APPEND ARG_LABELS sanitized)
    add_dependencies(sanitized_tests ${name})
  endif()
  brevaro_set_test_environment(${name} LABELS ${ARG_LABELS})
endfunction()

# Runs a test headless with cache, runtime, data and config folders of its own in the build tree.
function(brevaro_set_test_environment test)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(_rt "${CMAKE_BINARY_DIR}/test-runtime/${test}")
  # A temporary folder of its own too: tests running side by side share no cache below it.
  file(MAKE_DIRECTORY "${_rt}/cache" "${_rt}/run" "${_rt}/data" "${_rt}/config" "${_rt}/tmp")
  file(CHMOD "${_rt}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_tests_properties(${test} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CACHE_HOME=${_rt}/cache;XDG_RUNTIME_DIR=${_rt}/run;XDG_DATA_HOME=${_rt}/data;XDG_CONFIG_HOME=${_rt}/config;TMPDIR=${_rt}/tmp")
endfunction()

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
