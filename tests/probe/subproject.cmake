# Configures, builds and runs tests/probe/parent, which add_subdirectory()s this
# repository. Run with -DSOURCE=<repository> -DWORK=<fresh build folder>
# -DGENERATOR=<generator> -DCXX=<compiler> -DCC=<compiler>.
file(REMOVE_RECURSE ${WORK})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()
step(${CMAKE_COMMAND} -S ${SOURCE}/tests/probe/parent -B ${WORK} -G ${GENERATOR}
     -DTUMBLORIX_DIR=${SOURCE} -DCMAKE_BUILD_TYPE=Debug
     -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX})
step(${CMAKE_COMMAND} --build ${WORK} --target engine_user -j 4)
step(${WORK}/engine_user)
file(REMOVE_RECURSE ${WORK})
message(STATUS "engine_user built and ran as a subproject")
