# Regenerates a committed file into the build tree and fails if the two differ.
# -DPYTHON=... -DGENERATOR=script.py -DCOMMITTED=path/in/source -DOUTPUT=path/in/build
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes (${OUTPUT}); "
                      "regenerate it with: python3 ${GENERATOR} ${COMMITTED}")
endif()
