# Read by ctest when it starts: one screenshot of every screen the program names
# (`Brevaro --list-screens`, from its screen table), signed in with the demo data, in the light
# theme, at 200 % scale and in the dark theme. Any QML warning, a placeholder, a text that does not
# fit, is hard to read against what is behind it (symbols too) or shows a shortcut mark fails it, as
# does a light surface left in the dark theme; the same checks run on each of the screen's popups,
# menus and lists, opened one at a time. So does a list without rows on a screen whose lists the demo
# data fills (`--list-screens --require-rows`). The metric sheet is drawn with a value picked, its
# tooltip shown.
# Set before: BREVARO_PROGRAM, BREVARO_WITH_DEMO_SERVER (the script and the demo server),
# BREVARO_SCREENSHOT_DIR, BREVARO_TEST_BUILD_DIR.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/BrevaroTestEnvironment.cmake")

# The listing runs headless on its own. When it fails (the program not built yet), one test runs
# it and fails in its place.
execute_process(COMMAND "${BREVARO_PROGRAM}" --list-screens OUTPUT_VARIABLE _screens RESULT_VARIABLE _listed
                ERROR_QUIET)
execute_process(COMMAND "${BREVARO_PROGRAM}" --list-screens --require-rows OUTPUT_VARIABLE _screens_with_rows
                RESULT_VARIABLE _listed_rows ERROR_QUIET)
if(NOT _listed EQUAL 0 OR NOT _listed_rows EQUAL 0)
  add_test(screenshot_list_screens "${BREVARO_PROGRAM}" --list-screens)
  brevaro_set_test_environment(screenshot_list_screens LABELS screenshot)
  return()
endif()
string(REGEX REPLACE "\n$" "" _screens "${_screens}")
string(REPLACE "\n" ";" _screens "${_screens}")
string(REGEX REPLACE "\n$" "" _screens_with_rows "${_screens_with_rows}")
string(REPLACE "\n" ";" _screens_with_rows "${_screens_with_rows}")

foreach(_screen IN LISTS _screens)
  set(_args --screenshot ${_screen})
  if(_screen IN_LIST _screens_with_rows)
    list(APPEND _args --require-rows)
  endif()
  # Light, readable at 200 % as well, and dark: every text readable there too.
  foreach(_variant "" _2x _dark)
    set(_theme light)
    set(_file "${_screen}.png")
    set(_environment BREVARO_SLEEP_AUDIO=generated)
    if(_variant STREQUAL "_2x")
      set(_file "${_screen}@2x.png")
      list(APPEND _environment QT_SCALE_FACTOR=2)
    elseif(_variant STREQUAL "_dark")
      set(_theme dark)
      set(_file "${_screen}-dark.png")
    endif()
    add_test(screenshot_${_screen}${_variant} ${BREVARO_WITH_DEMO_SERVER} "${BREVARO_PROGRAM}" ${_args}
             --theme ${_theme} "${BREVARO_SCREENSHOT_DIR}/${_file}")
    brevaro_set_test_environment(screenshot_${_screen}${_variant} TIMEOUT 90 LABELS screenshot
                                 ENVIRONMENT ${_environment})
  endforeach()
endforeach()
