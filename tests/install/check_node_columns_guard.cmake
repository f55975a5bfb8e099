# Builds the node_columns_guard target (every place that handles the node columns by hand, compiled
# with one column more in the list) and checks that each of its files refuses to compile, naming
# what to update. Run by ctest; see tests/CMakeLists.txt.
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target node_columns_guard -- -k 0
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "A column added only to the node column list compiled everywhere: a guard is missing.")
endif()
if(NOT output MATCHES "a node column was added or removed: update")
  message(FATAL_ERROR "The build failed, but not at a node column guard:\n${output}")
endif()
foreach(source IN LISTS SOURCES)
  # Each guard names its own file ("… update kRowColumns, toJson and fromRow (sync/…backend.cpp)").
  string(REGEX REPLACE ".*/src/core/" "" name "${source}")
  string(REPLACE "." "\\." pattern "${name}")
  string(REGEX MATCH "a node column was added or removed: update [^\n]*${pattern}\\)" refused "${output}")
  if(NOT refused)
    message(FATAL_ERROR "${name} did not refuse a column it does not handle:\n${output}")
  endif()
endforeach()
message(STATUS "Every hand-written node column list refused the extra column.")
