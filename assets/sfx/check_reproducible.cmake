# Synthesizes the sound effects a second time and compares them byte for
# byte with the build's.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GEN} ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gen_sfx failed")
endif()
foreach(name explosion.wav powerup.wav)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${REF}/${name}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs between two builds")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
