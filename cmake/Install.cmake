# What `cmake --install` puts where: the programs in bin/, and the files that the desktop's
# menu, AppStream, man, bash and the systemd user manager look for in their usual places.
include(GNUInstallDirs)

set(KELVARIN_DATA ${PROJECT_SOURCE_DIR}/data)
set(KELVARIN_GENERATED ${PROJECT_BINARY_DIR}/data)
set(KELVARIN_APP_ID org.kelvarin.Kelvarin)

install(TARGETS kelvarin-cli kelvarin-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(KELVARIN_BUILD_GUI)
    install(TARGETS kelvarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${KELVARIN_DATA}/${KELVARIN_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${KELVARIN_DATA}/${KELVARIN_APP_ID}.metainfo.xml
                   ${KELVARIN_GENERATED}/${KELVARIN_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${KELVARIN_GENERATED}/${KELVARIN_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${KELVARIN_DATA}/icons/kelvarin.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The unit names the program by its installed path.
set(KELVARIN_INSTALL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${KELVARIN_DATA}/systemd/kelvarin-cli@.service.in
               ${KELVARIN_GENERATED}/kelvarin-cli@.service @ONLY)
install(FILES ${KELVARIN_GENERATED}/kelvarin-cli@.service DESTINATION lib/systemd/user)

set(KELVARIN_COMPLETIONS kelvarin-cli kelvarin-sandbox)
if(KELVARIN_BUILD_GUI)
    list(APPEND KELVARIN_COMPLETIONS kelvarin)
endif()
foreach(program ${KELVARIN_COMPLETIONS})
    install(FILES ${KELVARIN_DATA}/completion/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# The package's documents, compressed without a time stamp so that a rebuild is identical.
configure_file(${KELVARIN_DATA}/changelog ${KELVARIN_GENERATED}/changelog @ONLY)
add_custom_command(
    OUTPUT ${KELVARIN_GENERATED}/changelog.gz
    COMMAND gzip -9nkf ${KELVARIN_GENERATED}/changelog
    DEPENDS ${KELVARIN_GENERATED}/changelog
    VERBATIM)
add_custom_target(kelvarin_changelog ALL DEPENDS ${KELVARIN_GENERATED}/changelog.gz)
install(FILES ${KELVARIN_DATA}/copyright ${KELVARIN_GENERATED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages from each program's --help and --version, with the sections the help leaves
# out (exit statuses, files, environment) from data/man/.
option(KELVARIN_MAN_PAGES "Generate the manual pages with help2man" ON)
if(KELVARIN_MAN_PAGES)
    find_program(KELVARIN_HELP2MAN help2man)
    if(NOT KELVARIN_HELP2MAN)
        message(FATAL_ERROR "help2man is missing: run scripts/install-deps, or configure with "
                            "-DKELVARIN_MAN_PAGES=OFF")
    endif()
    set(KELVARIN_MAN_PROGRAMS
        "kelvarin-cli|plays Trellvox unattended without a window"
        "kelvarin-sandbox|a local imitation of every service Kelvarin talks to")
    if(KELVARIN_BUILD_GUI)
        list(APPEND KELVARIN_MAN_PROGRAMS "kelvarin|plays Trellvox unattended, with windows")
    endif()
    set(KELVARIN_MAN_FILES)
    foreach(entry ${KELVARIN_MAN_PROGRAMS})
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 program)
        list(GET entry 1 summary)
        set(page ${KELVARIN_GENERATED}/man/${program}.1)
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVARIN_GENERATED}/man
            # A sanitizer build's programs must not fail the page on a leak report at exit.
            COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${KELVARIN_HELP2MAN}
                    --no-info --section 1 --name ${summary}
                    --include ${KELVARIN_DATA}/man/${program}.h2m --output ${page}
                    $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${program} ${KELVARIN_DATA}/man/${program}.h2m
            VERBATIM)
        list(APPEND KELVARIN_MAN_FILES ${page}.gz)
    endforeach()
    add_custom_target(kelvarin_man_pages ALL DEPENDS ${KELVARIN_MAN_FILES})
    install(FILES ${KELVARIN_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
