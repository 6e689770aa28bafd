# Run by the build (see profile_guided.cmake): builds the instrumented vorn in
# TREE, has it assemble the training programs and copies the counts it wrote
# beside the objects of BUILD_DIR, where the optimising compile looks for them.
#
# Variables: SOURCE_DIR, TREE, BUILD_DIR, CXX, GENERATOR, FLAGS (the build's
# CMAKE_CXX_FLAGS), PYTHON, JOBS, STAMP.
#
# The script runs itself once more to do the work: a training that fails
# leaves a plain release build (no counts, and a warning) instead of a failed one.
cmake_minimum_required(VERSION 3.25)

if(NOT TRAINING)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTRAINING=ON -DSOURCE_DIR=${SOURCE_DIR} -DTREE=${TREE}
            -DBUILD_DIR=${BUILD_DIR} -DCXX=${CXX} -DGENERATOR=${GENERATOR} -DFLAGS=${FLAGS}
            -DPYTHON=${PYTHON} -DJOBS=${JOBS} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "vorn profile training failed: vorn is built without a profile")
    file(GLOB_RECURSE counts ${BUILD_DIR}/assembler/*.gcda)
    if(counts)
      file(REMOVE ${counts})
    endif()
  endif()
  file(TOUCH ${STAMP})
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "vorn profile training: '${command}' failed (${status}):\n${output}")
  endif()
endfunction()

# The instrumented build: the same sources, compiler and flags, nothing but vorn.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} -DBUILD_TESTING=OFF
    -DVORN_PROFILE_GUIDED=OFF "-DCMAKE_CXX_FLAGS=${FLAGS} -fprofile-generate -fprofile-update=single")
run(${CMAKE_COMMAND} --build ${TREE} --target vorn --parallel ${JOBS})

# Counts add up run after run: the old ones go first.
file(GLOB_RECURSE old_counts ${TREE}/*.gcda)
if(old_counts)
  file(REMOVE ${old_counts})
endif()

# Programs of both profiles, of another seed and sizes than the benchmark's,
# assembled plainly and with a listing and debugger symbols; a larger one
# besides, from whose size on pass 1 looks ahead.
set(programs ${TREE}/training-programs)
file(REMOVE_RECURSE ${programs})
function(train profile statements)
  set(directory ${programs}/${profile}${statements})
  run(${PYTHON} ${SOURCE_DIR}/bench/gen_program.py --statements ${statements} --seed 7
      --profile ${profile} --out ${directory})
  # Each further argument is one run: "plain", or its options joined by commas.
  foreach(options IN LISTS ARGN)
    if(options STREQUAL "plain")
      set(options "")
    endif()
    string(REPLACE "," ";" options "${options}")
    execute_process(COMMAND ${TREE}/assembler/vorn ${options} prog.asm
                    WORKING_DIRECTORY ${directory}/vorn RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "vorn profile training: vorn failed on ${directory}/vorn/prog.asm")
    endif()
  endforeach()
endfunction()
train(mixed 20000 plain "-ls$,--debug-symbols")
train(game 20000 plain "-ls$,--debug-symbols")
train(game 150000 plain)

# Each count file goes to the same place under BUILD_DIR as under TREE.
file(GLOB_RECURSE counts RELATIVE ${TREE} ${TREE}/assembler/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "vorn profile training: the instrumented vorn wrote no counts")
endif()
foreach(count IN LISTS counts)
  get_filename_component(directory ${BUILD_DIR}/${count} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  file(COPY_FILE ${TREE}/${count} ${BUILD_DIR}/${count})
endforeach()
