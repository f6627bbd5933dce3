# cmake -DSOURCE_DIR=... -DOUTPUT=... [-DFORMAT=file] -P commit.cmake
# Writes OUTPUT, a header naming the commit SOURCE_DIR holds, and leaves it untouched when that
# has not changed; with FORMAT=file, the COMMIT file for a source archive instead (nothing when
# the commit is unknown). The commit comes from git when SOURCE_DIR is a checkout of its own (not a
# folder that merely lies inside some other repository), else from the file COMMIT that a source
# archive carries ("HASH DATE" and optionally "modified"), else it is unknown and left empty.
# Git is asked without taking its index lock, so a build never gets in the way of git itself.
set(commit "")
set(date "")
set(modified 0)

find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --show-toplevel
        OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE_DIR}" source)
        if(top STREQUAL source)
            execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%H%n%cs
                OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
            if(status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9-]+)$")
                string(SUBSTRING ${CMAKE_MATCH_1} 0 12 commit)
                set(date ${CMAKE_MATCH_2})
                execute_process(COMMAND ${GIT_PROGRAM} --no-optional-locks -C ${SOURCE_DIR}
                        status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
                if(status EQUAL 0 AND NOT changes STREQUAL "")
                    set(modified 1)
                endif()
            endif()
        endif()
    endif()
endif()

if(commit STREQUAL "" AND EXISTS ${SOURCE_DIR}/COMMIT)
    file(READ ${SOURCE_DIR}/COMMIT recorded)
    if(recorded MATCHES "^([0-9a-f]+) ([0-9-]+)( modified)?")
        set(commit ${CMAKE_MATCH_1})
        set(date ${CMAKE_MATCH_2})
        if(CMAKE_MATCH_3)
            set(modified 1)
        endif()
    endif()
endif()

if(FORMAT STREQUAL "file")
    # The COMMIT file of a source archive.
    if(NOT commit STREQUAL "")
        set(text "${commit} ${date}")
        if(modified)
            string(APPEND text " modified")
        endif()
        file(WRITE ${OUTPUT} "${text}\n")
    endif()
    return()
endif()

set(text "/* The commit this build was made from (empty when unknown), by cmake/commit.cmake. */
#pragma once
#define QUORVEL_COMMIT \"${commit}\"
#define QUORVEL_COMMIT_DATE \"${date}\"
#define QUORVEL_COMMIT_MODIFIED ${modified}
")
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${OUTPUT} "${text}")
endif()
