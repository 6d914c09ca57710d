# Windows system DLLs loaded at their first call instead of at process start:
#   orvane_delay_import(<dll>)  defines the library target orvane_delay_<dll>
#   to link instead of <dll>.
# An idle tray program needs no TLS, hashing, proxy discovery, GDI+, COM or
# common controls yet, and under Wine those DLLs are costly to have mapped:
# bcrypt, crypt32 and secur32 bring in GnuTLS, p11-kit and Kerberos; ole32
# brings combase, rpcrt4 and oleaut32 (measured by bench/wine-memory-breakdown).
# The delay-load import library comes from the toolchain's import library:
# its function exports (data exports cannot be delay-loaded and are left out)
# go into a .def file that dlltool turns into stubs calling
# __delayLoadHelper2 (mingw-w64's libmingwex). Made at configure time.
if(NOT WIN32)
  return()
endif()

find_program(ORVANE_DLLTOOL NAMES ${ORVANE_MINGW_PREFIX}-dlltool REQUIRED)
set(_orvane_delay_dir ${CMAKE_BINARY_DIR}/delay-imports)
file(MAKE_DIRECTORY ${_orvane_delay_dir})

function(orvane_delay_import dll)
  set(target orvane_delay_${dll})
  if(TARGET ${target})
    return()
  endif()
  find_library(_orvane_implib_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
  set(implib ${_orvane_implib_${dll}})
  execute_process(COMMAND ${CMAKE_NM} ${implib} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm ${implib} failed")
  endif()
  # A function export has its thunk (T name) beside its import pointer (I __imp_name).
  string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_@?]+" thunks "${symbols}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  set(seen "")
  foreach(line IN LISTS thunks)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    if(name MATCHES "^(_head_|__lib|_nm__)" OR name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    string(APPEND def "${name}\n")
  endforeach()
  set(def_file ${_orvane_delay_dir}/${dll}.def)
  set(lib_file ${_orvane_delay_dir}/lib${dll}_delay.a)
  file(WRITE ${def_file} "${def}")
  execute_process(COMMAND ${ORVANE_DLLTOOL} --input-def ${def_file} --output-delaylib ${lib_file} --dllname ${dll}.dll
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dlltool could not make the delay-load library of ${dll}")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${lib_file})
endfunction()

foreach(dll bcrypt crypt32 secur32 winhttp iphlpapi userenv gdiplus shell32 ole32 comctl32 uxtheme)
  orvane_delay_import(${dll})
endforeach()
