# vbios_add_resources(TARGET DESCRIPTION EXECUTION_LEVEL): embeds in the
# Windows program TARGET its manifest (the rights it asks for, the
# common-controls version 6 look, the Windows versions 7 to 11, DPI
# awareness) and its version information, both carrying the project's
# version. EXECUTION_LEVEL is requireAdministrator or asInvoker.
function(vbios_add_resources target description level)
  set(VBIOS_PROGRAM ${target})
  set(VBIOS_DESCRIPTION "${description}")
  set(VBIOS_EXECUTION_LEVEL ${level})
  set(VBIOS_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(VBIOS_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(VBIOS_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest.in ${VBIOS_MANIFEST} @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${rc} @ONLY)
  # windres reads the manifest while it compiles the .rc, so a changed
  # manifest must rebuild the resource object.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VBIOS_MANIFEST})
  target_sources(${target} PRIVATE ${rc})
endfunction()
