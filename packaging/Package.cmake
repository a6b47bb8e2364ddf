# `cpack -G DEB` in the build folder (or the `package` target) makes a Debian package of what
# Install.cmake installs, under /usr. Its Depends come from the binaries through dpkg-shlibdeps.

set (CPACK_PACKAGE_NAME "mv-lumbra")
set (CPACK_PACKAGE_VENDOR "Morvane Audio")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "Morvane Audio <support@morvane-audio.com>")
set (CPACK_PACKAGE_HOMEPAGE_URL "https://morvane-audio.com")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "bass band processor plug-in (LV2, VST3, standalone)")
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION
     "MV Lumbra splits off the bass band of a mono or stereo signal at 30 to 300 Hz,\n"
     "compresses it, lifts it, adds synthetic harmonics and can shape the sum with\n"
     "a resonance filter. This package holds the LV2 and VST3 plug-ins with their\n"
     "factory presets, the standalone program and lumbra-render, which renders\n"
     "audio files through the plug-in offline.")
string (JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})

set (CPACK_GENERATOR "DEB")
set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set (CPACK_STRIP_FILES TRUE)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows need X11, which the framework loads at run time, unseen by dpkg-shlibdeps; the
# libraries the binaries link are added to these.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# The Standalone's JACK device type loads libjack.so.0 when it is chosen; ALSA works without it.
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
# Plug-in bundles are not libraries other packages link against: no shlibs file, no ldconfig trigger.
set (CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include (CPack)
