# What `cmake --install` (and `make install`) puts where, under GNUInstallDirs: the three programs,
# their manual pages, the show's desktop entry and icons, the licence and the changelog. The
# Windows build installs the archive's files instead: quillon.exe, README.txt and LICENSE.txt.
# Libraries install themselves from their own folders with install(TARGETS ...); cmake/Package.cmake
# packs whatever the install rules name, so it is included after this file and every folder.

# The rules here without a component of their own belong to `programs`, the Debian package quillon.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

set(packagingDir ${PROJECT_SOURCE_DIR}/packaging)
set(generatedPackaging ${CMAKE_BINARY_DIR}/packaging)

# The release date is the changelog's newest entry's, "## VERSION - YYYY-MM-DD"; the manual pages
# carry it, and the entry's version should be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md releaseLine REGEX "^## [0-9]" LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(NOT releaseLine MATCHES "^## ([^ ]+) - ([0-9]+-[0-9]+-[0-9]+)")
    message(FATAL_ERROR "CHANGELOG.md: no entry of the form '## VERSION - YYYY-MM-DD'")
endif()
set(QUILLON_RELEASE_DATE ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(WARNING "CHANGELOG.md's newest entry is ${CMAKE_MATCH_1}, the project's version ${PROJECT_VERSION}")
endif()

if(WIN32)
    # Windows readers expect CR LF line ends in text files.
    configure_file(${packagingDir}/README-windows.txt.in ${generatedPackaging}/README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${generatedPackaging}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS quillon_win32 RUNTIME DESTINATION .)
    install(FILES ${generatedPackaging}/README.txt ${generatedPackaging}/LICENSE.txt DESTINATION .)
    return()
endif()

# Programs, and the manual page of each (the show's in section 6, the tools' in section 1).
foreach(program quillon:6 quillon-play:1 quillon-capture:1)
    string(REPLACE ":" ";" program ${program})
    list(GET program 0 name)
    list(GET program 1 section)
    if(NOT TARGET ${name})
        continue()
    endif()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    configure_file(${packagingDir}/man/${name}.${section}.in ${generatedPackaging}/man/${name}.${section} @ONLY)
    install(FILES ${generatedPackaging}/man/${name}.${section} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The show's desktop entry and its icon in the hicolor theme, made from the icon it carries (the
# content folder's when it has one).
if(TARGET quillon AND TARGET quillon-icon-png)
    install(FILES ${packagingDir}/quillon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    demo_content_file(icon.bmp iconBmp)
    set(iconFiles "")
    foreach(size 16 24 32 48 64 128 256)
        set(png ${generatedPackaging}/icons/${size}x${size}/quillon.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generatedPackaging}/icons/${size}x${size}
            COMMAND quillon-icon-png ${iconBmp} ${size} ${png}
            DEPENDS ${iconBmp} quillon-icon-png
            COMMENT "Making the ${size} x ${size} icon"
            VERBATIM)
        list(APPEND iconFiles ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(quillon_icons ALL DEPENDS ${iconFiles})
    add_dependencies(quillon_icons quillon_content)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
