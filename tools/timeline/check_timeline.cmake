# Runs zorvi_timeline on subtitle files and compares all it prints with the
# reference outputs in ref/, one per file, joined by the blank line the tool
# puts between files. Called by ctest with:
#   -DRUN=<emulator or empty> -DEXE=<tool> -DDIR=<folder of the files>
#   -DFILES=<names joined by |> -DREFS=<reference files joined by |>
# The files are named relative to DIR, so that the output is the same in every
# tree. To regenerate a reference after a deliberate change, from the top of
# the tree (then read the diff before committing it):
#   cd tests/data/samples && ../../../build/native/tools/zorvi_timeline \
#     night_market.en.srt > ../../../tools/timeline/ref/night_market.en.srt.txt
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" refs "${REFS}")
execute_process(COMMAND ${RUN} "${EXE}" ${files} WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT "${status}" STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}\n${errors}")
endif()

set(expected "")
foreach(ref IN LISTS refs)
  file(READ "${ref}" text)
  if(NOT expected STREQUAL "")
    string(APPEND expected "\n")
  endif()
  string(APPEND expected "${text}")
endforeach()
# A Windows console program writes its line ends as CR LF.
string(REPLACE "\r\n" "\n" output "${output}")
if(output STREQUAL expected)
  return()
endif()

# The first line that differs, then the whole output.
string(REPLACE ";" "\\;" output_escaped "${output}")
string(REPLACE ";" "\\;" expected_escaped "${expected}")
string(REPLACE "\n" ";" got_lines "${output_escaped}")
string(REPLACE "\n" ";" want_lines "${expected_escaped}")
list(LENGTH got_lines got_count)
list(LENGTH want_lines want_count)
set(line 0)
while(line LESS got_count AND line LESS want_count)
  list(GET got_lines ${line} got)
  list(GET want_lines ${line} want)
  if(NOT got STREQUAL want)
    break()
  endif()
  math(EXPR line "${line} + 1")
endwhile()
set(got "<end of output>")
set(want "<end of reference>")
if(line LESS got_count)
  list(GET got_lines ${line} got)
endif()
if(line LESS want_count)
  list(GET want_lines ${line} want)
endif()
math(EXPR shown "${line} + 1")
# message() without a mode prints as is; FATAL_ERROR would rewrap the lines.
message("whole output:\n${output}${errors}\nline ${shown}:\nexpected: ${want}\n     got: ${got}")
message(FATAL_ERROR "line ${shown} differs from the reference (${REFS})")
