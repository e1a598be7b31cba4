# Libraries the client opens on first use (common/lazylibrary.h) instead of linking them: the
# program takes their headers only and opens them by their soname, read here from the library the
# build would have linked, so that what is opened is the version the headers describe.
#
#   tandrel_lazy_library(<target> <macro> <library names...>)
# gives <target> the compile definition <macro>="<soname>" (e.g. TANDREL_LIBCURL_SONAME="libcurl.so.4")
# and appends the library's file to the global property TANDREL_LAZY_LIBRARY_FILES (the package
# declares the packages that hold them).
if(NOT CMAKE_OBJDUMP)
  find_program(CMAKE_OBJDUMP objdump REQUIRED)
endif()

function(tandrel_lazy_library target macro)
  string(MAKE_C_IDENTIFIER "TANDREL_LAZY_FILE_${macro}" cache_var)
  find_library(${cache_var} NAMES ${ARGN} REQUIRED)
  set(file "${${cache_var}}")
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(failed OR NOT found)
    message(FATAL_ERROR "No soname found in ${file}")
  endif()
  target_compile_definitions(${target} PRIVATE ${macro}="${CMAKE_MATCH_1}")
  file(REAL_PATH "${file}" real)
  set_property(GLOBAL APPEND PROPERTY TANDREL_LAZY_LIBRARY_FILES "${real}")
endfunction()
