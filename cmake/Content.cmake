# The show's data files: the built-in ones in resources/, or those of a content folder named by
# QUILLON_CONTENT, which replace the built-in files they match by name. Each file of the folder is
# checked by quillon-content-check when the build embeds it; one that the show could not use stops
# the build with one line naming it. The README's "Your own show" lists the files.
#
#   demo_content_file(<name> <variable>)  the file to embed for <name> ("logo.bmp", ...): the
#                                         checked copy of the folder's file, or the built-in one
#   demo_content_rules                    the RULES file that comes with the folder's module
#                                         (app/ShowContent.h), or empty for the built-in module
#   quillon_content                       the target that checks the folder's files; whatever
#                                         embeds them depends on it

set(QUILLON_CONTENT "" CACHE PATH "Folder of files that replace the show's built-in ones (README: Your own show)")

# Each content name and the built-in file it replaces.
set(demoContentFiles
    module.xm=zorb01.xm
    scrolltext.txt=scrolltext.txt
    logo.bmp=logo.bmp
    font.bmp=font.bmp
    credit1.bmp=credit1.bmp
    credit2.bmp=credit2.bmp
    credit3.bmp=credit3.bmp
    credit4.bmp=credit4.bmp
    objects.dat=objects.dat
    icon.bmp=icon.bmp)

set(demoContentChecked ${CMAKE_BINARY_DIR}/content)
# The messages below start with a space: CMake then prints each as one line, however long.
set(demo_content_rules "")
set(contentOutputs "")
set(contentNames "")
foreach(pair IN LISTS demoContentFiles)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 builtIn)
    list(APPEND contentNames ${name})
    set_property(GLOBAL PROPERTY demo_content_${name} ${PROJECT_SOURCE_DIR}/resources/${builtIn})
endforeach()

if(QUILLON_CONTENT)
    get_filename_component(contentDir "${QUILLON_CONTENT}" ABSOLUTE)
    if(NOT IS_DIRECTORY "${contentDir}")
        message(FATAL_ERROR " QUILLON_CONTENT: ${contentDir} is not a folder")
    endif()
    # A cross build runs the checker it builds through its emulator (wine for the Windows build).
    if(CMAKE_CROSSCOMPILING)
        list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
        if(emulator)
            find_program(emulatorPath ${emulator})
        endif()
        if(NOT emulator OR NOT emulatorPath)
            message(FATAL_ERROR " QUILLON_CONTENT: a cross build checks the content files with quillon-content-check run "
                                "through CMAKE_CROSSCOMPILING_EMULATOR ('${emulator}'), which is not there "
                                "(tools/install-deps.sh windows installs wine)")
        endif()
    endif()
    # Files added or removed later configure the build again.
    set(checkCommand quillon-content-check)
    if(CMAKE_CROSSCOMPILING)
        # The emulator named, and wine's own diagnostics kept out of the build's output.
        set(checkCommand ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${CMAKE_CROSSCOMPILING_EMULATOR}
                         $<TARGET_FILE:quillon-content-check>)
    endif()
    file(GLOB contentEntries CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${contentDir}" "${contentDir}/*")
    string(REPLACE ";" ", " nameList "${contentNames}")
    set(usedNames "")
    foreach(entry IN LISTS contentEntries)
        if(entry MATCHES "^(\\.|README)")
            continue()
        endif()
        if(NOT entry IN_LIST contentNames)
            message(FATAL_ERROR " QUILLON_CONTENT: ${contentDir}/${entry} is not a file the show uses "
                                "(the names are ${nameList})")
        endif()
        set(checked ${demoContentChecked}/${entry})
        add_custom_command(OUTPUT ${checked}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${demoContentChecked}
            COMMAND ${checkCommand} ${entry} ${contentDir}/${entry} ${checked}
            DEPENDS ${contentDir}/${entry} quillon-content-check
            COMMENT "Checking ${contentDir}/${entry}"
            VERBATIM)
        set_property(GLOBAL PROPERTY demo_content_${entry} ${checked})
        list(APPEND contentOutputs ${checked})
        list(APPEND usedNames ${entry})
    endforeach()
    if(usedNames)
        string(REPLACE ";" ", " usedList "${usedNames}")
        message(STATUS "Content from ${contentDir}: ${usedList}")
    else()
        message(WARNING " QUILLON_CONTENT: ${contentDir} holds none of the show's files (${nameList}); "
                        "the show is built with its own")
    endif()
    # The folder's module is played as its musician heard it in the tracker: by FastTracker 2's rules.
    if("module.xm" IN_LIST usedNames)
        set(demo_content_rules ${demoContentChecked}/module-rules)
        # Written only when it differs, so that configuring again does not embed it again.
        set(rulesText "")
        if(EXISTS ${demo_content_rules})
            file(READ ${demo_content_rules} rulesText)
        endif()
        if(NOT rulesText STREQUAL "ft2")
            file(WRITE ${demo_content_rules} "ft2")
        endif()
    endif()
endif()
add_custom_target(quillon_content DEPENDS ${contentOutputs})

function(demo_content_file name variable)
    get_property(path GLOBAL PROPERTY demo_content_${name})
    if(NOT path)
        message(FATAL_ERROR "demo_content_file: no content file ${name}")
    endif()
    set(${variable} ${path} PARENT_SCOPE)
endfunction()
