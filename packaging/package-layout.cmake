# Run by CPack on the staged files of each package, before it packs them (CPACK_PRE_BUILD_SCRIPTS).
#
# The source archive gets the file COMMIT, so that a build from it still knows its commit.
# The Debian package gets the layout Debian's tools expect of a package:
#   - the manual page compressed;
#   - the zsh completion where Debian's zsh looks (share/zsh/vendor-completions);
#   - the licence as share/doc/quorvel/copyright, in Debian's machine-readable format, in place of
#     LICENSE, and a changelog.gz.
# Every file and folder made here gets the usual modes, whatever the umask.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

function(set_file_mode path)
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(CPACK_INSTALLED_DIRECTORIES) # the source archive
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CPACK_QUORVEL_SOURCE_DIR}
        -DOUTPUT=${stage}/COMMIT -DFORMAT=file -P ${CPACK_QUORVEL_SOURCE_DIR}/cmake/commit.cmake
        COMMAND_ERROR_IS_FATAL ANY)
    if(EXISTS ${stage}/COMMIT)
        set_file_mode(${stage}/COMMIT)
    endif()
    return()
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(usr "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/quorvel")

execute_process(COMMAND gzip -9nf ${usr}/share/man/man1/quorvel.1 COMMAND_ERROR_IS_FATAL ANY)

file(MAKE_DIRECTORY ${usr}/share/zsh/vendor-completions)
file(CHMOD ${usr}/share/zsh/vendor-completions DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
    OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME ${usr}/${CPACK_QUORVEL_ZSH_COMPLETIONS_DIR}/_quorvel
    ${usr}/share/zsh/vendor-completions/_quorvel)
file(REMOVE_RECURSE ${usr}/${CPACK_QUORVEL_ZSH_COMPLETIONS_DIR})

# copyright: the licence's terms below its copyright line, indented as Debian's format wants
# them, an empty line as " .".
file(READ ${doc}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n" "" terms "${licence}")
string(STRIP "${terms}" terms)
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" holders "${CPACK_QUORVEL_COPYRIGHT}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quorvel

Files: *
Copyright: ${holders}
License: MIT
 ${terms}
")
file(WRITE ${doc}/copyright "${copyright}")
set_file_mode(${doc}/copyright)
file(REMOVE ${doc}/LICENSE)

# The package is its own upstream (a native package): one entry for this version. The date is
# SOURCE_DATE_EPOCH's when it is set, so that the package can be made again byte for byte.
string(TIMESTAMP now "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog "quorvel (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Quorvel ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${now}
")
execute_process(COMMAND gzip -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
set_file_mode(${doc}/changelog.gz)
