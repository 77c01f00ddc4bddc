# The shared library's dynamic symbol table holds exactly the functions that
# include/libwavelark.h declares: no C++ name, nothing missing.
#   cmake -DNM=nm -DLIBRARY=libwavelark.so -DHEADER=include/libwavelark.h -P exports.cmake
file(READ ${HEADER} header)
string(REGEX MATCHALL "WAVELARK_API[^;(]*[ *]wavelark_[a-z0-9_]+\\(" declarations "${header}")
set(declared)
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "wavelark_[a-z0-9_]+\\($" name "${declaration}")
  string(REGEX REPLACE "\\($" "" name "${name}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)
list(LENGTH declared count)
if(count EQUAL 0)
  message(FATAL_ERROR "no function declarations found in ${HEADER}")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(exported)
foreach(line IN LISTS lines)
  # "address type name"; undefined names are already left out.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL declared)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  string(REPLACE ";" "\n  " extra "${extra}")
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "${LIBRARY} exports other names than the header declares.\n"
                      "Exported but not declared:\n  ${extra}\n"
                      "Declared but not exported:\n  ${missing}")
endif()
message(STATUS "${LIBRARY} exports the ${count} functions of the header and nothing else")
