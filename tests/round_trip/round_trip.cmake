# The round trip of IDL, run by CTest on the host: each library is written as IDL under Wine,
# compiled back with widl on the host, and the library widl makes is compared with the
# original under Wine. Fails when any library doesn't come back the same.
#
#   cmake -DWINE_RUN=... -DDUMP=... -DCOMPARE=... -DWIDL=... -DWIDL_FLAGS="..." -DWORK_DIR=...
#         (-DLIBRARIES="a|b" | -DSHARD=k -DSHARDS=n | -DWRITE=file) [-DEXPECT="x|y"] -P round_trip.cmake
#
# DUMP is the program that writes a library's IDL (ctrlscope-cli: "DUMP idl LIBRARY --output
# FILE"); COMPARE the program that lists the system folder's libraries and compares two.
# LIBRARIES are paths separated by "|"; with SHARD, the libraries are the system folder's
# (listed by COMPARE), every SHARDS-th from the SHARD-th; with WRITE, the library that COMPARE
# writes into that file. EXPECT lists what the comparison must say it keeps as widl leaves it.
cmake_minimum_required(VERSION 3.20)

foreach(required WINE_RUN DUMP COMPARE WIDL WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "round_trip.cmake needs ${required}")
  endif()
endforeach()
separate_arguments(widl_flags UNIX_COMMAND "${WIDL_FLAGS}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs a Windows program; its output goes through files, as Wine's helper processes can hold a
# pipe open for seconds after the program ends. Sets rc and out in the caller.
function(run_windows)
  execute_process(COMMAND ${WINE_RUN} ${ARGN} RESULT_VARIABLE code
    OUTPUT_FILE "${WORK_DIR}/output.txt" ERROR_FILE "${WORK_DIR}/errors.txt" WORKING_DIRECTORY "${WORK_DIR}")
  file(READ "${WORK_DIR}/output.txt" output)
  file(READ "${WORK_DIR}/errors.txt" errors)
  set(rc "${code}" PARENT_SCOPE)
  set(out "${output}${errors}" PARENT_SCOPE)
endfunction()

# Paths of the build tree as Windows names them: Wine's drive Z: is the host's root.
set(given "${LIBRARIES}")
set(LIBRARIES "")
string(REPLACE "|" ";" given "${given}")
foreach(library ${given})
  if(library MATCHES "^/")
    string(REPLACE "/" "\\" library "Z:${library}")
  endif()
  list(APPEND LIBRARIES "${library}")
endforeach()
if(DEFINED SHARD)
  run_windows(${COMPARE} list)
  string(REPLACE "\r" "" listing "${out}")
  string(REPLACE "\n" ";" all "${listing}")
  list(FILTER all EXCLUDE REGEX "^$")
  list(LENGTH all count)
  if(NOT rc EQUAL 0 OR count LESS SHARDS)
    message(FATAL_ERROR "listing the system folder's libraries failed (${rc}, ${count} found)")
  endif()
  set(LIBRARIES "")
  set(index 0)
  foreach(library ${all})
    math(EXPR slot "${index} % ${SHARDS}")
    if(slot EQUAL SHARD)
      list(APPEND LIBRARIES "${library}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endif()

if(DEFINED WRITE)
  run_windows(${COMPARE} write "${WRITE}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "writing ${WRITE} failed (${rc}) ${out}")
  endif()
  list(APPEND LIBRARIES "${WRITE}")
endif()
string(REPLACE "|" ";" EXPECT "${EXPECT}")

set(failed "")
foreach(library ${LIBRARIES})
  string(REGEX REPLACE "^.*[\\/]" "" name "${library}")
  set(idl "${name}.idl")
  set(tlb "${name}.tlb")
  file(REMOVE "${WORK_DIR}/${idl}" "${WORK_DIR}/${tlb}")
  run_windows(${DUMP} idl "${library}" --output "${idl}")
  if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK_DIR}/${idl}")
    message("${library}: writing the IDL failed (${rc}) ${out}")
    list(APPEND failed "${name}")
    continue()
  endif()
  execute_process(COMMAND ${WIDL} ${widl_flags} -t -o "${tlb}" "${idl}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY "${WORK_DIR}")
  if(NOT rc EQUAL 0)
    message("${library}: widl could not compile ${WORK_DIR}/${idl} (${rc}):\n${out}${err}")
    list(APPEND failed "${name}")
    continue()
  endif()
  run_windows(${COMPARE} compare "${library}" "${tlb}")
  message("${out}")
  if(NOT rc EQUAL 0)
    list(APPEND failed "${name}")
  endif()
  foreach(expected ${EXPECT})
    string(FIND "${out}" "kept as widl leaves them: ${expected}" at)
    if(at LESS 0)
      message("${library}: the comparison doesn't say it keeps ${expected} as widl leaves it")
      list(APPEND failed "${name}")
    endif()
  endforeach()
endforeach()

list(LENGTH LIBRARIES checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no library to check")
endif()
if(failed)
  message(FATAL_ERROR "the round trip failed for: ${failed}")
endif()
message("the round trip holds for all ${checked} libraries")
