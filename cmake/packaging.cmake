# The Debian package, built by `make deb` (cpack -G DEB). It holds exactly
# what `cmake --install` installs, plus Debian's copyright and changelog.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonkelo)
set(CPACK_PACKAGE_VENDOR "The Tonkelo developers")
set(CPACK_PACKAGE_CONTACT "${TONKELO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Packaged directories get 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TONKELO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The libraries come from the binary. Qt's platform plugins are loaded at run
# time, so dpkg-shlibdeps cannot see them: the X11 one comes with libqt6gui6,
# which the binary needs anyway. Native Wayland needs qt6-wayland; without it
# Qt runs on Xwayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The titles, the start button, the device list and the status line carry
# emoji (🎸 🎚️ ❌ 🔒), which DejaVu and the other plain fonts lack.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, qt6-wayland")
# The summary comes first, from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tonkelo is a desktop tuner for the six strings of a guitar in standard E
tuning (E2 A2 D3 G3 B3 E4). It listens to one audio input (a line input, a
USB audio interface or a microphone) and shows the note played, its
frequency and its deviation in cents from the target string on an animated
needle meter, with a coloured verdict and the live waveform.
.
The target string is the nearest one or the one locked with a string
button. The interface is in Polish.")

set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-docs.cmake)
set(CPACK_TONKELO_DEBIAN_DOCS ${TONKELO_DEBIAN_DOCS})
set(CPACK_TONKELO_DEBIAN_DOCDIR share/doc/${CPACK_PACKAGE_NAME})

include(CPack)
