# The installed game and its Debian package.
#
#   cmake --install build --prefix P   P/bin/quillmoor, everything it reads under
#                                      P/share/quillmoor, the menu entry, the
#                                      software centre's metainfo and the icons
#   cpack -G DEB (make package)        the same files as a .deb for /usr
#
# The program finds its assets from its own folder (bin/../share/quillmoor, see
# app::asset_dir()), so the prefix can be moved as a whole. The files under
# packaging/ are named by the app id here when they are installed.
#
# Target: desktop_icons (part of ALL).

# One id for the menu entry, the metainfo and the icons (reverse DNS of the homepage).
set(QM_APP_ID "io.github.quillmoor.Quillmoor")
set(QM_DEVELOPER_ID "io.github.quillmoor")

set(QUILLMOOR_HOMEPAGE "https://quillmoor.github.io/" CACHE STRING
    "The project's homepage (https://); the metainfo's screenshots are its docs/images/*.png")
set(QUILLMOOR_LICENSE "LicenseRef-proprietary" CACHE STRING
    "The game's licence as an SPDX expression (the metainfo's project_license)")
set(QUILLMOOR_MAINTAINER "The Quillmoor developers <quillmoor@users.noreply.github.com>" CACHE STRING
    "The Debian package's maintainer: Name <address>")
if(NOT QUILLMOOR_HOMEPAGE MATCHES "^https://[^/]+")
  message(FATAL_ERROR "QUILLMOOR_HOMEPAGE must be an https:// address")
endif()
if(NOT QUILLMOOR_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "QUILLMOOR_MAINTAINER must be of the form Name <address>")
endif()
# With one slash at the end, so that the screenshots' addresses can follow it.
string(REGEX REPLACE "/+$" "" QM_HOMEPAGE "${QUILLMOOR_HOMEPAGE}")
string(APPEND QM_HOMEPAGE "/")

set(QM_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging")
get_filename_component(QM_PACKAGING_DIR "${QM_PACKAGING_DIR}" ABSOLUTE)
set(QM_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

# The metainfo's newest release must be this version: its notes are written there.
file(READ "${QM_PACKAGING_DIR}/quillmoor.metainfo.xml.in" QM_METAINFO_TEMPLATE)
string(REGEX MATCH "<release version=\"([^\"]*)\"" QM_NEWEST_RELEASE "${QM_METAINFO_TEMPLATE}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/quillmoor.metainfo.xml.in: the newest release is \"${CMAKE_MATCH_1}\", "
                      "the project's version ${PROJECT_VERSION}: add its release notes there")
endif()

set(QM_DESKTOP_FILE "${QM_PACKAGING_OUT}/${QM_APP_ID}.desktop")
set(QM_METAINFO_FILE "${QM_PACKAGING_OUT}/${QM_APP_ID}.metainfo.xml")
configure_file("${QM_PACKAGING_DIR}/quillmoor.desktop.in" "${QM_DESKTOP_FILE}" @ONLY)
configure_file("${QM_PACKAGING_DIR}/quillmoor.metainfo.xml.in" "${QM_METAINFO_FILE}" @ONLY)

# The icons: packaging/quillmoor.svg at the hicolor theme's sizes, with the
# rasteriser the UI sprites use (QM_RSVG_CONVERT, cmake/ui_sprites.cmake).
set(QM_ICON_SVG "${QM_PACKAGING_DIR}/quillmoor.svg")
set(QM_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QM_ICONS "")
foreach(px ${QM_ICON_SIZES})
  set(dir "${QM_PACKAGING_OUT}/icons/${px}x${px}/apps")
  add_custom_command(
    OUTPUT "${dir}/${QM_APP_ID}.png"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${QM_RSVG_CONVERT}" --width=${px} --height=${px} --format=png "--output=${dir}/${QM_APP_ID}.png" "${QM_ICON_SVG}"
    DEPENDS "${QM_ICON_SVG}"
    COMMENT "Desktop icon ${px}x${px}"
    VERBATIM)
  list(APPEND QM_ICONS "${dir}/${QM_APP_ID}.png")
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${QM_ICONS})

# Fixed folders, not GNUInstallDirs': the program looks for bin/../share/quillmoor.
install(TARGETS quillmoor RUNTIME DESTINATION bin)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/scenes" "${CMAKE_SOURCE_DIR}/assets/models" DESTINATION share/quillmoor)
install(FILES ${QM_UI_SPRITES} DESTINATION share/quillmoor/ui)
install(DIRECTORY "${QM_SOUND_DIR}/" DESTINATION share/quillmoor/sounds FILES_MATCHING PATTERN "*.wav")
install(FILES "${QM_FONT_ATLAS}" DESTINATION share/quillmoor/font)
install(FILES "${QM_DESKTOP_FILE}" DESTINATION share/applications)
install(FILES "${QM_METAINFO_FILE}" DESTINATION share/metainfo)
install(DIRECTORY "${QM_PACKAGING_OUT}/icons/" DESTINATION share/icons/hicolor)
install(FILES "${QM_ICON_SVG}" DESTINATION share/icons/hicolor/scalable/apps RENAME "${QM_APP_ID}.svg")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR "The Quillmoor developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUILLMOOR_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QM_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "idle game of canals, boats and islands")
# The package's long description, in lines of Debian's width (under 80).
set(CPACK_PACKAGE_DESCRIPTION "\
Boats circle four lanes around the islands and pay at every lock gate
they pass; tap a boat to send it racing for a moment. Money buys canals,
boats, income and new islands: a harbour island, an oil island and a
resort island, each with docks, pipes and ships of its own. A guided tour
starts the first game, and progress is saved the moment it changes.

The game shows its own house ads: a banner, an interstitial about every
two minutes, and videos behind the special ships' bonuses.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the installed program without its debug information
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quillmoor_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The shared libraries' packages come from dpkg-shlibdeps; the font is read
# from the system at run time (app::font_file()), which no library tells.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comfortaa")
include(CPack)
