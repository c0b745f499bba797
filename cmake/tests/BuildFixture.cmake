# Configures and builds one fixture project (FIXTURE, into BINARY), which must fail; the test matches what
# the refusal printed.
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -DSHEETSMITH_CMAKE_DIR=${SHEETSMITH_CMAKE_DIR} -S ${FIXTURE} -B ${BINARY}
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT configured EQUAL 0)
    return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(built EQUAL 0)
    message(FATAL_ERROR "The fixture ${FIXTURE} was built, not refused")
endif()
