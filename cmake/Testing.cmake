# GoogleTest: the system's library natively, built from the system's sources for Windows.
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()

# quorvel_add_test(name SOURCES ... LIBS ...): one test program, run by ctest as one test
# (natively, or under Wine through the cross-compiling emulator).
function(quorvel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    # Every real run keeps a journal in the user's state folder: the tests' go to the build.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600
        ENVIRONMENT "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
endfunction()

# quorvel_add_tests_in_folder(LIBS ...): every *_test.cpp of the calling folder becomes its own
# test program, linked with the given libraries and the shared fixtures.
function(quorvel_add_tests_in_folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(source ${sources})
        get_filename_component(name ${source} NAME_WE)
        quorvel_add_test(${name} SOURCES ${source} LIBS ${ARG_LIBS} quorvel_test_support)
    endforeach()
endfunction()

# quorvel_threaded_tests(name ...): tests that start threads (the reference check's, the content
# pool's workers, several --jobs). They carry the label "threads": make test runs them again and
# again under Wine, and once more under ThreadSanitizer (the native-tsan preset builds only them,
# through the target quorvel_threaded_tests).
function(quorvel_threaded_tests)
    foreach(name ${ARGN})
        set_property(TEST ${name} APPEND PROPERTY LABELS threads)
        set_property(GLOBAL APPEND PROPERTY QUORVEL_THREADED_TESTS ${name})
    endforeach()
endfunction()
