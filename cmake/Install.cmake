# What `cmake --install` puts where: the programs in bin/, and the files that the desktop's
# menu, AppStream, man, bash, sysusers and the systemd managers look for in their usual places.
# Each file belongs to the component of the package that carries it (cmake/Packaging.cmake):
# cli (kelvarin-cli, with the units), desktop (kelvarin) and sandbox (kelvarin-sandbox).
include(GNUInstallDirs)

set(KELVARIN_DATA ${PROJECT_SOURCE_DIR}/data)
set(KELVARIN_GENERATED ${PROJECT_BINARY_DIR}/data)
set(KELVARIN_APP_ID org.kelvarin.Kelvarin)

# program|component|package|one-line summary for its manual page
set(KELVARIN_PROGRAMS
    "kelvarin-cli|cli|kelvarin-cli|plays Trellvox unattended without a window"
    "kelvarin-sandbox|sandbox|kelvarin-sandbox|a local imitation of every service Kelvarin talks to")
if(KELVARIN_BUILD_GUI)
    list(APPEND KELVARIN_PROGRAMS "kelvarin|desktop|kelvarin|plays Trellvox unattended, with windows")
endif()

option(KELVARIN_MAN_PAGES "Generate the manual pages with help2man" ON)
if(KELVARIN_MAN_PAGES)
    find_program(KELVARIN_HELP2MAN help2man)
    if(NOT KELVARIN_HELP2MAN)
        message(FATAL_ERROR "help2man is missing: run scripts/install-deps, or configure with "
                            "-DKELVARIN_MAN_PAGES=OFF")
    endif()
endif()

# The package's documents, compressed without a time stamp so that a rebuild is identical.
configure_file(${KELVARIN_DATA}/changelog ${KELVARIN_GENERATED}/changelog @ONLY)
add_custom_command(
    OUTPUT ${KELVARIN_GENERATED}/changelog.gz
    COMMAND gzip -9nkf ${KELVARIN_GENERATED}/changelog
    DEPENDS ${KELVARIN_GENERATED}/changelog
    VERBATIM)
add_custom_target(kelvarin_changelog ALL DEPENDS ${KELVARIN_GENERATED}/changelog.gz)

set(KELVARIN_MAN_FILES)
foreach(entry ${KELVARIN_PROGRAMS})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 component)
    list(GET entry 2 package)
    list(GET entry 3 summary)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    # A stripped program (CPack's CPACK_STRIP_FILES, `cmake --install --strip`) also loses the
    # compiler's notes, as Debian's own tools strip it.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    endif()" COMPONENT ${component})
    install(FILES ${KELVARIN_DATA}/completion/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            COMPONENT ${component})
    install(FILES ${KELVARIN_DATA}/copyright ${KELVARIN_GENERATED}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    # Manual pages from each program's --help and --version, with the sections the help
    # leaves out (exit statuses, files, environment) from data/man/.
    if(KELVARIN_MAN_PAGES)
        set(page ${KELVARIN_GENERATED}/man/${program}.1)
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVARIN_GENERATED}/man
            # A sanitizer build's programs must not fail the page on a leak report at exit.
            # help2man reads the help in the locale it is given (C unless told), where every
            # Chinese character of it turns into "?": C.UTF-8 is on every Debian system.
            COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8
                    ${KELVARIN_HELP2MAN} --locale=C.UTF-8
                    --no-info --section 1 --name ${summary}
                    --include ${KELVARIN_DATA}/man/${program}.h2m --output ${page}
                    $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${program} ${KELVARIN_DATA}/man/${program}.h2m
            VERBATIM)
        list(APPEND KELVARIN_MAN_FILES ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    endif()
endforeach()
if(KELVARIN_MAN_PAGES)
    add_custom_target(kelvarin_man_pages ALL DEPENDS ${KELVARIN_MAN_FILES})
endif()

if(KELVARIN_BUILD_GUI)
    install(FILES ${KELVARIN_DATA}/${KELVARIN_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
    configure_file(${KELVARIN_DATA}/${KELVARIN_APP_ID}.metainfo.xml
                   ${KELVARIN_GENERATED}/${KELVARIN_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${KELVARIN_GENERATED}/${KELVARIN_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
    install(FILES ${KELVARIN_DATA}/icons/kelvarin.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
endif()

# The units name kelvarin-cli by the path this install puts it at, which is known only when
# the install runs (a package is always made for /usr, whatever this tree was configured for).
configure_file(${PROJECT_SOURCE_DIR}/cmake/InstallUnits.cmake.in
               ${KELVARIN_GENERATED}/InstallUnits.cmake @ONLY)
install(SCRIPT ${KELVARIN_GENERATED}/InstallUnits.cmake COMPONENT cli)
install(FILES ${KELVARIN_DATA}/systemd/kelvarin.sysusers
        DESTINATION lib/sysusers.d RENAME kelvarin.conf COMPONENT cli)
