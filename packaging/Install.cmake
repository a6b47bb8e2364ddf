# What `cmake --install` puts under the prefix (/usr/local unless --prefix says otherwise), and what
# the Debian package holds: the plug-in bundles where LV2 and VST3 hosts look, the Standalone with
# its menu entry and icon, the renderer with its man page, and the VST3 factory presets where VST3
# hosts look for a system's presets. Tests, benchmarks and helper tools stay in the build.

include (GNUInstallDirs)

set (LUMBRA_ARTEFACTS "${CMAKE_BINARY_DIR}/MVLumbra_artefacts/$<CONFIG>")
set (LUMBRA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/mv-lumbra")

# Man pages and the changelog are installed compressed, as Debian has them; gzip -n leaves the
# time out, so the same sources give the same bytes.
set (LUMBRA_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
set (LUMBRA_COMPRESSED_DOCS)

function (lumbra_compressed_doc template name)
    configure_file ("${template}" "${LUMBRA_PACKAGING_DIR}/${name}" @ONLY)
    add_custom_command (OUTPUT "${LUMBRA_PACKAGING_DIR}/${name}.gz"
        COMMAND gzip -9nkf "${LUMBRA_PACKAGING_DIR}/${name}"
        DEPENDS "${LUMBRA_PACKAGING_DIR}/${name}"
        VERBATIM)
    set (LUMBRA_COMPRESSED_DOCS ${LUMBRA_COMPRESSED_DOCS} "${LUMBRA_PACKAGING_DIR}/${name}.gz" PARENT_SCOPE)
endfunction()

lumbra_compressed_doc ("${CMAKE_SOURCE_DIR}/packaging/changelog.in" changelog)
install (FILES "${LUMBRA_PACKAGING_DIR}/changelog.gz" "${CMAKE_SOURCE_DIR}/packaging/copyright"
         DESTINATION "${LUMBRA_DOC_DIR}")

if (TARGET MVLumbra_LV2)
    # The plug-in through install (TARGETS), so --strip and the package strip it; the Turtle files the
    # build wrote beside it as they are.
    install (TARGETS MVLumbra_LV2 LIBRARY DESTINATION "lib/lv2/MV Lumbra.lv2")
    install (DIRECTORY "${LUMBRA_ARTEFACTS}/LV2/MV Lumbra.lv2/" DESTINATION "lib/lv2/MV Lumbra.lv2"
             FILES_MATCHING PATTERN "*.ttl")
endif()

if (TARGET MVLumbra_VST3)
    install (TARGETS MVLumbra_VST3
             LIBRARY DESTINATION "lib/vst3/MV Lumbra.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
    install (DIRECTORY "${LUMBRA_ARTEFACTS}/VST3 Presets/"
             DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Morvane Audio/MV Lumbra"
             FILES_MATCHING PATTERN "*.vstpreset")
endif()

if (TARGET MVLumbra_CLAP)
    # CLAP hosts look through /usr/lib/clap and ~/.clap with what is below them, not under /usr/local
    # (see the README). In a folder of the maker's: a plug-in right in lib/ would look like a library
    # to the package's tools, which would run ldconfig for it.
    install (TARGETS MVLumbra_CLAP LIBRARY DESTINATION "lib/clap/Morvane Audio")
endif()

if (TARGET MVLumbra_Standalone)
    # The build names the program after the product; on the PATH it is mv-lumbra. Renamed, it is
    # not a target any more, so it is stripped here when the install asks for stripped binaries.
    install (PROGRAMS "$<TARGET_FILE:MVLumbra_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME mv-lumbra)
    install (CODE "if (CMAKE_INSTALL_DO_STRIP)
                       execute_process (COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mv-lumbra\")
                   endif()")
    install (FILES "${CMAKE_SOURCE_DIR}/packaging/mv-lumbra.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install (FILES "${CMAKE_SOURCE_DIR}/resources/logo-256.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
             RENAME mv-lumbra.png)
    lumbra_compressed_doc ("${CMAKE_SOURCE_DIR}/packaging/mv-lumbra.1.in" mv-lumbra.1)
    install (FILES "${LUMBRA_PACKAGING_DIR}/mv-lumbra.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

if (TARGET lumbra-render)
    install (TARGETS lumbra-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

    # The man page is the renderer's own --help and --version, so it never disagrees with them.
    find_program (LUMBRA_HELP2MAN help2man REQUIRED)
    set (manPage "${LUMBRA_PACKAGING_DIR}/lumbra-render.1")
    add_custom_command (OUTPUT "${manPage}.gz"
        COMMAND "${LUMBRA_HELP2MAN}" --no-info --no-discard-stderr
                --name "render audio files through MV Lumbra offline"
                --output "${manPage}" "$<TARGET_FILE:lumbra-render>"
        COMMAND gzip -9nf "${manPage}"
        DEPENDS lumbra-render
        VERBATIM)
    list (APPEND LUMBRA_COMPRESSED_DOCS "${manPage}.gz")
    install (FILES "${manPage}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

add_custom_target (lumbra-docs ALL DEPENDS ${LUMBRA_COMPRESSED_DOCS})
