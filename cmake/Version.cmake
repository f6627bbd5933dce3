# The one version, set by project() in the top CMakeLists.txt, goes from here to the programs
# (--version, the Windows version blocks), the manual page and the package names.
#
# quorvel_version.h: the version as text and as the four numbers of a version block, written at
#     configure time.
# quorvel_commit.h: the commit the sources are at, looked up at every build by the target
#     quorvel_commit and rewritten only when it changes, so a new commit rebuilds only what
#     names it.
# Both go to ${QUORVEL_GENERATED_DIR}; targets that include them add it to their include path.
set(QUORVEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

set(QUORVEL_VERSION_TEXT ${PROJECT_VERSION})
set(numbers)
foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND numbers 0)
    else()
        list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
endforeach()
list(JOIN numbers "," QUORVEL_VERSION_COMMAS)

# The licence's copyright line, for the version blocks and the packages.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUORVEL_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# The console program's file name on Windows: quorvel.com beside the window's Quorvel.exe, which
# differs from it in more than letter case, and which cmd finds first when the user types quorvel.
set(QUORVEL_CLI_SUFFIX .com)
set(QUORVEL_CLI_FILE_NAME quorvel${QUORVEL_CLI_SUFFIX})

configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel_version.h.in
    ${QUORVEL_GENERATED_DIR}/quorvel_version.h @ONLY)

add_custom_target(quorvel_commit
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DOUTPUT=${QUORVEL_GENERATED_DIR}/quorvel_commit.h -P ${CMAKE_CURRENT_LIST_DIR}/commit.cmake
    BYPRODUCTS ${QUORVEL_GENERATED_DIR}/quorvel_commit.h
    COMMENT "Looking up the commit"
    VERBATIM)
