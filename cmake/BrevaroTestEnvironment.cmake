# brevaro_set_test_environment(<test> [TIMEOUT <seconds>] [LABELS <label>...] [ENVIRONMENT <var=value>...])
# Runs a test headless with cache, runtime, data and config folders of its own in the build tree
# (test-runtime/<test>). Read when the project is configured and by ctest for the tests it adds
# when it starts (tests/app/ScreenshotTests.cmake), which names the build tree in
# BREVARO_TEST_BUILD_DIR.
function(brevaro_set_test_environment test)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(DEFINED BREVARO_TEST_BUILD_DIR)
    set(_rt "${BREVARO_TEST_BUILD_DIR}/test-runtime/${test}")
  else()
    set(_rt "${CMAKE_BINARY_DIR}/test-runtime/${test}")
  endif()
  # A temporary folder of its own too: tests running side by side share no cache below it.
  file(MAKE_DIRECTORY "${_rt}/cache" "${_rt}/run" "${_rt}/data" "${_rt}/config" "${_rt}/tmp")
  file(CHMOD "${_rt}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(_environment QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME=${_rt}/cache XDG_RUNTIME_DIR=${_rt}/run
    XDG_DATA_HOME=${_rt}/data XDG_CONFIG_HOME=${_rt}/config TMPDIR=${_rt}/tmp ${ARG_ENVIRONMENT})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ENVIRONMENT "${_environment}")
endfunction()
