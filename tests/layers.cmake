# SPDX-License-Identifier: GPL-3.0-or-later
# The layer guard: for every layer, one header of each folder above or beside
# it is compiled with exactly that layer's include path and must not be
# found; one header of its own folder must compile, so that a broken probe
# cannot pass as a closed guard.
set(MARKWELL_LAYER_PROBE_library library/StampPreset.h)
set(MARKWELL_LAYER_PROBE_document document/PageList.h)
set(MARKWELL_LAYER_PROBE_platform platform/Error.h)
set(MARKWELL_LAYER_PROBE_render render/RenderWorker.h)
set(MARKWELL_LAYER_PROBE_model model/DroppedFiles.h)
set(MARKWELL_LAYER_PROBE_view view/QtFileDialogs.h)
set(MARKWELL_LAYER_PROBE_editor editor/StampGeometry.h)
set(MARKWELL_LAYER_PROBE_ui ui/Countdown.h)
set(MARKWELL_LAYER_PROBE_app app/StampArguments.h)

# markwell_layer_guard(<target> OWN <folder> HIDDEN <folder>...)
function(markwell_layer_guard target)
  cmake_parse_arguments(GUARD "" "OWN" "HIDDEN" ${ARGN})
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(flags ${CMAKE_CURRENT_BINARY_DIR}/layers/${target}.flags)
  file(GENERATE OUTPUT ${flags} CONTENT
    "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>>\n$<$<BOOL:${defines}>:-D$<JOIN:${defines},\n-D>>\n")
  set(compile ${CMAKE_CXX_COMPILER} -std=c++20 -fPIC -fsyntax-only @${flags} -x c++)

  add_test(NAME layers/${target}_sees_${GUARD_OWN}
    COMMAND ${compile} -include ${MARKWELL_LAYER_PROBE_${GUARD_OWN}} /dev/null)
  foreach(folder ${GUARD_HIDDEN})
    set(header ${MARKWELL_LAYER_PROBE_${folder}})
    add_test(NAME layers/${target}_cannot_see_${folder}
      COMMAND ${compile} -include ${header} /dev/null)
    # Passes only on the one failure that shows the guard: the header is not
    # on the path. Any other outcome, compiling included, fails.
    string(REPLACE "." "\\." pattern "${header}: No such file or directory")
    set_tests_properties(layers/${target}_cannot_see_${folder} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pattern}")
  endforeach()
endfunction()

markwell_layer_guard(markwell-render OWN render HIDDEN platform library model)
markwell_layer_guard(markwell-signatures OWN render HIDDEN platform library model)
markwell_layer_guard(markwell_core OWN platform HIDDEN render model view editor ui app)
markwell_layer_guard(markwell_model OWN model HIDDEN view editor ui app)
markwell_layer_guard(markwell_view OWN view HIDDEN model editor ui app)
markwell_layer_guard(markwell_editor OWN editor HIDDEN ui app)
markwell_layer_guard(markwell_ui OWN ui HIDDEN app)
