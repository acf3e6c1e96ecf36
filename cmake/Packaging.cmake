# Debian package of the game: `cpack --config build/<preset>/CPackConfig.cmake`
# makes duplicategame_<version>_<arch>.deb with /usr/bin/duplicateGame and
# its manual page. Only the install component "game" goes in; the library,
# headers and CMake package (component "devel") stay out.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duplicategame)
set(CPACK_PACKAGE_VENDOR "duplicateGame maintainers")
set(CPACK_PACKAGE_CONTACT "duplicateGame maintainers <maintainers@users.noreply.c-seed-221017bd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console game: find the number that occurs twice")
string(CONCAT CPACK_COMPONENT_GAME_DESCRIPTION
    "duplicateGame shows a line of random numbers of which exactly one occurs\n"
    "twice and times how fast the player finds it. Right answers earn points\n"
    "and a place in a highscore list kept in the current directory. The\n"
    "dialogue is German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME duplicategame)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies (libc, libstdc++, ...) come from dpkg-shlibdeps, which
# dpkg-dev provides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
