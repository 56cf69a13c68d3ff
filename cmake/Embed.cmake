# Shipped data files (icons, sounds, the program table, the code editor's grammars) are compiled
# into the library as byte strings, so the application never depends on files installed beside it.
#
#   mirvo_embed(TARGET <lib> OUTPUT <name>.cpp HEADER <module header> NAMESPACE <ns>
#               TYPE <record type> FUNCTION <function> [BASE <folder>] FILES <file> ...)
#
# generates <name>.cpp defining `std::span<const TYPE> NAMESPACE::FUNCTION()` over records
# {file name, bytes} in the order given, and adds it to the target. TYPE is declared in HEADER as
# an aggregate of two std::string_view members: the file's name and its contents. With BASE, a
# record's name is the file's path relative to that folder ("agents/main.js"), with "/" between
# its parts. No files give an empty span.
# Run as a script (cmake -P) this file writes one such source.

if(CMAKE_SCRIPT_MODE_FILE)
  separate_arguments(embed_files UNIX_COMMAND "${EMBED_FILES}")
  set(out "// Generated from shipped data files; do not edit.\n#include \"${EMBED_HEADER}\"\n\n#include <span>\n\nnamespace ${EMBED_NAMESPACE} {\n\nnamespace {\n\n")
  set(records "")
  set(index 0)
  foreach(file IN LISTS embed_files)
    file(READ "${file}" hex HEX)
    file(SIZE "${file}" size)
    # 64 bytes per line, every byte as \xNN (each escape ends where the next backslash begins).
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
    if(EMBED_BASE)
      file(RELATIVE_PATH name "${EMBED_BASE}" "${file}")
    else()
      get_filename_component(name "${file}" NAME)
    endif()
    string(APPEND out "constexpr char ${EMBED_FUNCTION}_${index}[] =\n    \"${escaped}\";\n")
    string(APPEND records "      {\"${name}\", {${EMBED_FUNCTION}_${index}, ${size}}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND out "\n}  // namespace\n\nstd::span<const ${EMBED_TYPE}> ${EMBED_FUNCTION}() {\n")
  if(records STREQUAL "")
    string(APPEND out "  return {};\n}\n\n}  // namespace ${EMBED_NAMESPACE}\n")
  else()
    string(APPEND out "  static constexpr ${EMBED_TYPE} files[] = {\n${records}  };\n  return files;\n}\n\n}  // namespace ${EMBED_NAMESPACE}\n")
  endif()
  file(WRITE "${EMBED_OUTPUT}.new" "${out}")
  file(COPY_FILE "${EMBED_OUTPUT}.new" "${EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${EMBED_OUTPUT}.new")
  return()
endif()

set(MIRVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(mirvo_embed)
  cmake_parse_arguments(E "" "TARGET;OUTPUT;HEADER;NAMESPACE;TYPE;FUNCTION;BASE" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${E_OUTPUT})
  string(REPLACE ";" " " files "${E_FILES}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DEMBED_OUTPUT=${output} -DEMBED_HEADER=${E_HEADER} -DEMBED_NAMESPACE=${E_NAMESPACE}
            -DEMBED_TYPE=${E_TYPE} -DEMBED_FUNCTION=${E_FUNCTION} "-DEMBED_BASE=${E_BASE}" "-DEMBED_FILES=${files}"
            -P ${MIRVO_EMBED_SCRIPT}
    DEPENDS ${E_FILES} ${MIRVO_EMBED_SCRIPT}
    COMMENT "Embedding ${E_OUTPUT}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${output})
  # Byte strings gain nothing from being merged with other sources.
  set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
