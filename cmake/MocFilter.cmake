# brevaro_use_moc_filter(<moc> <filter>)
# Makes AUTOMOC run <filter> instead of Qt's <moc>, and fails the configuration when it would not:
# a filter that silently stops being used costs nothing visible but time.
function(brevaro_use_moc_filter moc filter)
  # Qt's package names the tool once per configuration it exports, and once without one; AUTOMOC
  # takes the location without a configuration, newer CMake releases the one of the build's.
  get_target_property(_exported Qt6::moc IMPORTED_CONFIGURATIONS)
  set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION "${filter}")
  foreach(_config IN LISTS _exported CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
    string(TOUPPER "${_config}" _config)
    set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION_${_config} "${filter}")
  endforeach()

  set(_properties LOCATION)
  foreach(_config IN LISTS _exported CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
    string(TOUPPER "${_config}" _config)
    list(APPEND _properties LOCATION_${_config})
  endforeach()
  foreach(_property IN LISTS _properties)
    get_target_property(_runs Qt6::moc ${_property})
    if(NOT "${_runs}" STREQUAL "${filter}")
      message(FATAL_ERROR "AUTOMOC would run ${_runs} (Qt6::moc ${_property}) instead of the moc filter "
        "${filter}: Qt's package names moc in a way cmake/MocFilter.cmake does not override.")
    endif()
  endforeach()

  # The filter must be moc itself, only told less.
  execute_process(COMMAND "${moc}" --version OUTPUT_VARIABLE _direct ERROR_VARIABLE _direct RESULT_VARIABLE _direct_result)
  execute_process(COMMAND "${filter}" --version OUTPUT_VARIABLE _filtered ERROR_VARIABLE _filtered
    RESULT_VARIABLE _filtered_result)
  if(NOT _filtered_result EQUAL 0 OR NOT _filtered STREQUAL _direct)
    message(FATAL_ERROR "The moc filter ${filter} does not run ${moc}: it answered '${_filtered}' "
      "(exit ${_filtered_result}) where moc answers '${_direct}' (exit ${_direct_result}).")
  endif()
endfunction()
