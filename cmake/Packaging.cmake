# `cpack` (scripts/package) makes a .deb of what `cmake --install` puts in place. Its
# dependencies are what dpkg-shlibdeps finds the programs linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvarin)
set(CPACK_PACKAGE_VENDOR "The Kelvarin developers")
set(CPACK_PACKAGE_CONTACT "The Kelvarin developers <dev@kelvarin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays the car-parking game Trellvox unattended")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvarin signs a QQ account in, opens the social game Trellvox and plays
it for days on end: it moves the cars to friends' parks before they stop
earning, reports and tickets cars, keeps cards in force and does the daily
chores.
The package holds the desktop program kelvarin, kelvarin-cli for servers
(with a systemd user service per account) and kelvarin-sandbox, a local
imitation of every service the programs talk to, for trying them out.")
# It plays a game over the network but is none: the games section wants its programs in
# /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvarin.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' Chinese texts need a font that has them; Qt picks it up at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
