# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration installed with the program (menu entry, icons,
# AppStream data, manual page, shell completion), and the screenshot driver
# that tools/screenshots runs.
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/markwell.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/markwell.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Software centres look the entry up by its component id.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/markwell.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME example.markwell.markwell.metainfo.xml)

# Fixed-size icons for menus and docks that do not scale SVG, drawn from
# the one SVG by Qt's own renderer.
add_executable(markwell_render_icons tools/render_icons.cpp)
target_link_libraries(markwell_render_icons PRIVATE Qt6::Gui Qt6::Svg)
set(MARKWELL_ICON_DIR ${CMAKE_BINARY_DIR}/dist/icons)
add_custom_command(OUTPUT ${MARKWELL_ICON_DIR}/48x48/apps/markwell.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MARKWELL_ICON_DIR}
  COMMAND markwell_render_icons ${CMAKE_CURRENT_SOURCE_DIR}/resources/markwell.svg ${MARKWELL_ICON_DIR}
  DEPENDS markwell_render_icons ${CMAKE_CURRENT_SOURCE_DIR}/resources/markwell.svg
  COMMENT "Rendering the icon in the hicolor sizes" VERBATIM)
add_custom_target(markwell_icons ALL DEPENDS ${MARKWELL_ICON_DIR}/48x48/apps/markwell.png)
install(DIRECTORY ${MARKWELL_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page, from its scdoc source; the version comes from the project.
# It is German, and groff would break its words by English rules: the page
# is not hyphenated (the man macros read HY when the page starts).
find_program(MARKWELL_SCDOC scdoc REQUIRED)
configure_file(dist/markwell.1.scd ${CMAKE_BINARY_DIR}/dist/markwell.1.scd @ONLY)
set(MARKWELL_MANPAGE ${CMAKE_BINARY_DIR}/dist/markwell.1)
add_custom_command(OUTPUT ${MARKWELL_MANPAGE}
  COMMAND sh -c "\"$0\" < \"$1\" > \"$2.roff\" && sed '/^\\.TH /i .nr HY 0' \"$2.roff\" > \"$2\"" ${MARKWELL_SCDOC} ${CMAKE_BINARY_DIR}/dist/markwell.1.scd ${MARKWELL_MANPAGE}
  DEPENDS ${CMAKE_BINARY_DIR}/dist/markwell.1.scd
  COMMENT "Building the manual page" VERBATIM)
add_custom_target(markwell_manpage ALL DEPENDS ${MARKWELL_MANPAGE})
install(FILES ${MARKWELL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash looks the completion up by the command's name when it is first used;
# zsh finds it among the vendor completions.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/completion/markwell.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME markwell)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/completion/_markwell
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# Drives the window into fixed states and saves pictures of them; uses the
# test fixtures, so it exists only where the tests are built; built with
# everything so it cannot fall behind. Not installed.
if(TARGET markwell_testcommon)
  add_executable(markwell_screenshots tools/screenshot_driver.cpp)
  target_link_libraries(markwell_screenshots PRIVATE markwell_testcommon markwell_ui)
endif()
