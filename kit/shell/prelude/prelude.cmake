# The prelude: the script every context of a shell runtime evaluates once, as one strict global
# script, before any application runs. Its parts are plain JavaScript files joined in the order
# below (the only place that order is written) and compiled into the library as one byte string.
#
# Run as a script (cmake -P) this file writes that source: PRELUDE_OUTPUT, from PRELUDE_FILES.

set(RIZI_VIVUZ_PRELUDE_PARTS
  checks.js      # argument checks shared by every part
  elements.js    # element objects, their prototypes and the fixed element methods
  motion.js      # transition, spring, frames, loop, spin
  lists.js       # virtual and lazy lists
  paths.js       # PathBuilder and Background
  templates.js   # template(build)
  view.js        # View, construction, initialisation, checkpoints, the theme cache
  zoda.js        # the exported interface: constructors and members of __zoda
  handles.js     # retained-state handles, dock areas and their chrome, the cx members
  window.js      # the window global and the two storage objects
)

if(CMAKE_SCRIPT_MODE_FILE)
  separate_arguments(files UNIX_COMMAND "${PRELUDE_FILES}")
  # One block around the parts: they share their helpers, and only what a part puts on
  # globalThis is seen by applications.
  set(hex "7b0a")
  foreach(file IN LISTS files)
    file(READ "${file}" part HEX)
    string(APPEND hex "${part}0a")
  endforeach()
  string(APPEND hex "7d0a")
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # 64 bytes per line, every byte as \xNN (each escape ends where the next backslash begins).
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
  set(out "// Generated from kit/shell/prelude/*.js; do not edit.\n#include \"kit/shell/engine/quickjs/prelude.h\"\n\nnamespace rizi_vivuz::engine::quickjs {\n\nnamespace {\n\nconstexpr char prelude_text[] =\n    \"${escaped}\";\n\n}  // namespace\n\nstd::string_view prelude_source() { return {prelude_text, ${size}}; }\n\n}  // namespace rizi_vivuz::engine::quickjs\n")
  file(WRITE "${PRELUDE_OUTPUT}.new" "${out}")
  file(COPY_FILE "${PRELUDE_OUTPUT}.new" "${PRELUDE_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${PRELUDE_OUTPUT}.new")
  return()
endif()

set(prelude_files "")
foreach(part IN LISTS RIZI_VIVUZ_PRELUDE_PARTS)
  list(APPEND prelude_files ${CMAKE_CURRENT_LIST_DIR}/${part})
endforeach()
set(prelude_output ${CMAKE_CURRENT_BINARY_DIR}/prelude_source.cpp)
string(REPLACE ";" " " prelude_file_args "${prelude_files}")
add_custom_command(
  OUTPUT ${prelude_output}
  COMMAND ${CMAKE_COMMAND} -DPRELUDE_OUTPUT=${prelude_output} "-DPRELUDE_FILES=${prelude_file_args}"
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${prelude_files} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the script prelude"
  VERBATIM)
target_sources(rizi_vivuz PRIVATE ${prelude_output})
set_source_files_properties(${prelude_output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
