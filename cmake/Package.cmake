# The packages CPack makes from the install rules, with the project's version:
#   quillon_<version>_amd64.deb, libquillon-player0_<version>_amd64.deb and
#   libquillon-player-dev_<version>_amd64.deb
#                                   on Linux (make package, or cpack -G DEB in the build tree)
#   quillon-<version>-win32.zip     in the Windows build (make windows)
# Included last, after every install rule.

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Quillon developers")
set(CPACK_PACKAGE_CONTACT "Quillon developers <developers@quillon.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(programsSummary "real-time audiovisual show with its own tracker music replay")
# Lines of at most 79 characters, as Debian asks of a package description.
set(CPACK_PACKAGE_DESCRIPTION
"Quillon takes the screen at 640 x 480 and plays one fixed sequence: drifting
stars, a sliding logo, four spinning 3D cubes, a sine-wave text scroller and
credit lines, over a tracker module that its own replay engine mixes into
16-bit stereo at 44100 Hz. It also runs in a window.

The package also holds quillon-play, which plays or renders XM modules by the
show's replay rules or by FastTracker 2's, and quillon-capture, which renders
the show offline into pictures, a WAV file or a video.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git")

if(WIN32)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${programsSummary}")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME quillon-${PROJECT_VERSION}-win32)
    # The files at the archive's top, not in a folder of their own.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    # Three packages, as Debian splits a program with a library: quillon (the programs, the
    # component `programs`), libquillon-player0 (the shared library) and libquillon-player-dev
    # (the header, the static library, the link name, the pkg-config file and the CMake package).
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL programs player-library player-development)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Libraries linked at build time are found by dpkg-shlibdeps, for each package.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/DebianFiles.cmake)

    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME quillon)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION video)
    # Each package's description starts with its own summary line (CPack would put one summary,
    # CPACK_PACKAGE_DESCRIPTION_SUMMARY, before every package's, so that stays unset here).
    set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${programsSummary}\n${CPACK_PACKAGE_DESCRIPTION}")
    # libSDL2 is not found by dpkg-shlibdeps: the SDL backend opens libSDL2-2.0.so.0 with dlopen
    # when the show opens its window or a sound device (platform/sdl2/SdlLibrary.h), and needs
    # SDL_GetTicks64, new in SDL 2.0.18.
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.18)")
    # quillon-capture --video pipes into ffmpeg.
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS ffmpeg)

    set(CPACK_DEBIAN_PLAYER-LIBRARY_PACKAGE_NAME libquillon-player${PROJECT_VERSION_MAJOR})
    set(CPACK_DEBIAN_PLAYER-LIBRARY_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PLAYER-LIBRARY_DESCRIPTION "XM module player library of the Quillon show
libquillon-player plays FastTracker 2 XM modules from memory into 16-bit
stereo, by FastTracker 2's replay rules or by the Quillon show's own, through
a small C interface. This package holds the shared library.")
    # The shlibs file for programs linked against it, and ldconfig run by trigger.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    # CPack adds maintainer scripts that run ldconfig as well (lintian: maintscript-calls-ldconfig);
    # scripts of our own would be empty (lintian: maintainer-script-empty).
    set(CPACK_DEBIAN_PLAYER-LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)

    set(CPACK_DEBIAN_PLAYER-DEVELOPMENT_PACKAGE_NAME libquillon-player-dev)
    set(CPACK_DEBIAN_PLAYER-DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_PLAYER-DEVELOPMENT_DESCRIPTION "XM module player library of the Quillon show (development files)
libquillon-player plays FastTracker 2 XM modules from memory into 16-bit
stereo, by FastTracker 2's replay rules or by the Quillon show's own, through
a small C interface. This package holds the header <quillon/player.h>, the
static library, the pkg-config file quillon-player.pc and the CMake package
quillon-player.")
    # The development package asks for the shared library of the same version.
    set(CPACK_COMPONENT_PLAYER-DEVELOPMENT_DEPENDS player-library)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
endif()

include(CPack)
