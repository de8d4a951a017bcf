# Compiles and packs the songs a second time into a scratch folder and
# compares the datafile byte for byte with the build's.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DSONGC=${SONGC} -DDAT=${DAT} -DSRC=${SRC}
                -DWORK=${WORK}/songs -DOUT=${WORK}/sound.dat -P ${PACK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "compiling or packing the songs failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/sound.dat ${REF}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "sound.dat differs between two builds")
endif()
file(REMOVE_RECURSE ${WORK})
