# Draws and packs the art a second time into a scratch folder and compares
# every datafile byte for byte with the build's.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${GEN} ${WORK}/images RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gen_art failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DDAT=${DAT} -DSRC=${WORK}/images
                -DOUT=${WORK}/bitmap -P ${PACK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packing failed")
endif()
foreach(name menu font level enemi bonus explode)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK}/bitmap/${name}.dat ${REF}/${name}.dat
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name}.dat differs between two builds")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
