# Runs the demo test with an empty folder as the current directory:
# nothing may be left in that folder, and the picture is in the build folder.
#   cmake -DTESTS=gdi_tests -DRUN_DIR=dir -DPNG=picture -P demo_output.cmake
file(REMOVE_RECURSE "${RUN_DIR}")
file(MAKE_DIRECTORY "${RUN_DIR}")
file(REMOVE "${PNG}")
execute_process(COMMAND "${TESTS}" --gtest_filter=GdiDemo.* WORKING_DIRECTORY "${RUN_DIR}"
                RESULT_VARIABLE rc)
file(GLOB_RECURSE left "${RUN_DIR}/*")
file(REMOVE_RECURSE "${RUN_DIR}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo test failed (${rc})")
endif()
if(left)
  message(FATAL_ERROR "the demo left files in its current directory: ${left}")
endif()
if(NOT EXISTS "${PNG}")
  message(FATAL_ERROR "no picture at ${PNG}")
endif()
