# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration installed with the program, and the screenshot driver
# that tools/screenshots runs.
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/markwell.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/markwell.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/markwell.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Drives the window into fixed states and saves pictures of them; uses the
# test fixtures, so it exists only where the tests are built; built with
# everything so it cannot fall behind. Not installed.
if(TARGET markwell_testcommon)
  add_executable(markwell_screenshots tools/screenshot_driver.cpp)
  target_link_libraries(markwell_screenshots PRIVATE markwell_testcommon markwell_ui)
endif()
