# No run path of a built or installed file holds an empty element: the
# dynamic loader reads one as the current folder, so a program run from a
# folder that holds a planted library would load it.
#   cmake -DREADELF=readelf -DFILES="a;b" -P runpath.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${file} failed: ${status}")
  endif()
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic}")
  foreach(entry IN LISTS paths)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${entry}")
    if(path STREQUAL "" OR path MATCHES "^:" OR path MATCHES ":$" OR path MATCHES "::")
      message(FATAL_ERROR "${file}: a run path with an empty element: [${path}]")
    endif()
    message(STATUS "${file}: [${path}]")
  endforeach()
endforeach()
