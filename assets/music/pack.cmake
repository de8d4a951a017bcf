# Compiles the four songs with songc and packs them into sound/sound.dat with
# Allegro's dat tool: 'JGM ' objects 0..3 in the listed order (-n0), grabber
# properties stripped (-s1), so that two builds give the same bytes.
# Called with -DSONGC=<songc> -DDAT=<dat tool> -DSRC=<song folder>
# -DWORK=<scratch folder> -DOUT=<sound.dat>.

set(songs launch current darktide overcharge)

file(MAKE_DIRECTORY ${WORK})
set(objects)
foreach(song ${songs})
  execute_process(
    COMMAND ${SONGC} ${SRC}/${song}.song ${WORK}/${song}.jgm
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "songc failed for ${song}.song:\n${output}")
  endif()
  message(STATUS "${output}")
  list(APPEND objects ${song}.jgm)
endforeach()

get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
set(temp ${OUT}.new)
file(REMOVE ${temp})
execute_process(
  COMMAND ${DAT} -n0 -s1 -c0 -t JGM -a ${temp} ${objects}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${temp})
  message(FATAL_ERROR "dat failed for sound.dat:\n${output}")
endif()
file(RENAME ${temp} ${OUT})
