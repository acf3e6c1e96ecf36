# Debian package of the game: `cpack --config build/<preset>/CPackConfig.cmake`
# makes duplicategame_<version>_<arch>.deb with /usr/games/duplicateGame, its
# manual page in English and German, and the copyright and changelog that
# Debian's policy asks of every package. The package is the install
# component "deb", which only CPack installs; a plain `cmake --install`
# leaves it out and installs the components "game" (bin/duplicateGame and
# the pages) and "devel" (library, headers, CMake package).

include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duplicategame)
set(CPACK_PACKAGE_VENDOR "duplicateGame maintainers")
set(CPACK_PACKAGE_CONTACT "duplicateGame maintainers <maintainers@users.noreply.c-seed-221017bd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console game: find the number that occurs twice")
string(CONCAT CPACK_COMPONENT_DEB_DESCRIPTION
    "duplicateGame shows a line of random numbers of which exactly one occurs\n"
    "twice and times how fast the player finds it. Right answers earn points\n"
    "and a place in a highscore list kept in the current directory. The\n"
    "dialogue is German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_DEBIAN_DEB_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies (libc, libstdc++, ...) come from dpkg-shlibdeps, which
# dpkg-dev provides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# duplicate_date(<variable> <YYYY-MM-DD> <format>): midnight UTC of that day
# in GNU date's format <format>: -R as a Debian changelog writes it, e.g.
# "Thu, 31 Dec 2026 00:00:00 +0000", in English whatever the locale; +%s as
# seconds since 1970.
function(duplicate_date variable date format)
    if(NOT date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
        message(FATAL_ERROR "not a date of the form YYYY-MM-DD: '${date}'")
    endif()
    execute_process(COMMAND date -u -d "${date}" ${format}
        OUTPUT_VARIABLE formatted
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${variable} "${formatted}" PARENT_SCOPE)
endfunction()

# The changelog of a native package: one entry for the project's version, on
# its release date, compressed as policy asks (-n: no name or time inside).
duplicate_date(DUPLICATE_CHANGELOG_DATE ${DUPLICATE_RELEASE_DATE} -R)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${changelog} @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${changelog}
    DEPENDS ${changelog}
    COMMENT "Compressing the package changelog"
    VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog}.gz)

# What the package holds. Debian keeps games in /usr/games; its strip (as
# dh_strip does it) also drops the compiler's .comment and the .note section.
set(docdir share/doc/${CPACK_PACKAGE_NAME})
install(TARGETS duplicateGame RUNTIME DESTINATION games COMPONENT deb EXCLUDE_FROM_ALL)
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/$<TARGET_FILE_NAME:duplicateGame>\"
        COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DUPLICATE_MANPAGE_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DUPLICATE_MANPAGE_DE_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man6 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${changelog}.gz DESTINATION ${docdir} COMPONENT deb EXCLUDE_FROM_ALL)

# The same commit packs the same bytes. CPack's DEB generator stamps the
# package's files, its control files and its archive members with
# SOURCE_DATE_EPOCH, and with the current time when that is unset; cpack
# reads this file before it packages, and it sets SOURCE_DATE_EPOCH where
# the caller has not. It takes the last commit's time when cpack runs, not
# when CMake configures: a commit made since configuring reruns no
# configure, and would otherwise leave the previous commit's time in the
# package. Without git or a clone (a source tarball), it takes midnight UTC
# of the release date.
duplicate_date(DUPLICATE_RELEASE_EPOCH ${DUPLICATE_RELEASE_DATE} +%s)
get_filename_component(DUPLICATE_SOURCE_PARENT ${PROJECT_SOURCE_DIR} DIRECTORY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

include(CPack)
