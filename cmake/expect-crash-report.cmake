# cmake -DRUN=<wine-run> -DPROGRAM=<exe> -P expect-crash-report.cmake
# Passes when PROGRAM, which writes to address 0x1234 in a thread, ends by itself within a minute
# with a failing status, and what it wrote names the fault with the address of the instruction
# and the debugger's backtrace: what a crashing test must show in the test log.
execute_process(COMMAND "${RUN}" "${PROGRAM}" TIMEOUT 60
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The crashing program did not end by itself (${status}):\n${all}")
endif()
if(status EQUAL 0)
    message(FATAL_ERROR "The crashing program ended with status 0:\n${all}")
endif()
if(NOT all MATCHES "page fault on write access to 0*1234 at address [0-9A-Fa-f]+")
    message(FATAL_ERROR "No fault and address in the output (status ${status}):\n${all}")
endif()
if(NOT all MATCHES "Backtrace:")
    message(FATAL_ERROR "No backtrace in the output (status ${status}):\n${all}")
endif()
message(STATUS "Ended with status ${status}, the fault reported")
