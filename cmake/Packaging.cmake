# `cpack` (scripts/package) makes three .debs of what `cmake --install` puts in place, one
# per install component: kelvarin-cli (the engine without a window, its units), kelvarin (the
# desktop program) and kelvarin-sandbox. Their dependencies are what dpkg-shlibdeps finds
# each package's programs linked against, so the headless one pulls in no Qt. The packages
# are made for /usr whatever prefix this tree was configured with.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli sandbox)
if(KELVARIN_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_PACKAGE_NAME kelvarin)
set(CPACK_PACKAGE_VENDOR "The Kelvarin developers")
set(CPACK_PACKAGE_CONTACT "The Kelvarin developers <dev@kelvarin.example>")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
# They play a game over the network but are none: the games section wants its programs in
# /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvarin.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

set(KELVARIN_ABOUT
    "Kelvarin signs a QQ account in, opens the social game Trellvox and plays
it for days on end: it moves the cars to friends' parks before they stop
earning, reports and tickets cars, keeps cards in force and does the daily
chores.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kelvarin-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "plays the car-parking game Trellvox unattended, without a window
${KELVARIN_ABOUT}
This package holds kelvarin-cli, the engine without a window for servers:
a systemd unit per account for users and one for the system, run as the
system user kelvarin with its state in /var/lib/kelvarin.")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS kelvarin-sandbox)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/cli/postinst ${PROJECT_SOURCE_DIR}/data/debian/cli/postrm)

# The desktop program shares no file with kelvarin-cli, so it does not depend on it.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME kelvarin)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "plays the car-parking game Trellvox unattended, with windows
${KELVARIN_ABOUT}
This package holds the desktop program kelvarin: the login dialog, the
game panel with the friends, the cars, the park and the log, the tray icon,
the settings and a chart of the earnings.")
# The windows' Chinese texts need a font that has them; Qt picks it up at run time.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "kelvarin-cli, kelvarin-sandbox")

set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME kelvarin-sandbox)
set(CPACK_DEBIAN_SANDBOX_DESCRIPTION
    "local imitation of the services the Kelvarin programs talk to
${KELVARIN_ABOUT}
This package holds kelvarin-sandbox: the platform's login, the game's
server with a simulated world of players and the maker's site on
loopback, with demo accounts, for trying kelvarin and kelvarin-cli out.")

include(CPack)
