# Profile-guided optimisation of vorn, for GCC release builds: the assembler's
# sources are built once more with instrumentation in a tree of their own
# (profile-training in the build directory), that vorn assembles generated
# programs of both benchmark profiles, and the counts it leaves steer how this
# build's objects are laid out, inlined and unrolled, across vorn's libraries
# at link time. The training runs again whenever a source of the assembler
# changes. Off: -DVORN_PROFILE_GUIDED=OFF.
#
# Included by assembler/CMakeLists.txt once vorn_libraries and vorn exist.
option(VORN_PROFILE_GUIDED "Optimise vorn by the profile of training runs (GCC release builds)" ON)

set(vorn_profile_wanted OFF)
if(VORN_PROFILE_GUIDED AND CMAKE_BUILD_TYPE STREQUAL "Release" AND
   CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT SANITIZE AND NOT FUZZ AND
   NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(vorn_profile_wanted ON)
  else()
    message(STATUS "vorn: no Python 3 to generate the training programs; built without a profile")
  endif()
endif()

if(vorn_profile_wanted)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT vorn_link_time_optimisation LANGUAGES CXX)
  set(profile_tree ${CMAKE_BINARY_DIR}/profile-training)
  set(profile_stamp ${CMAKE_BINARY_DIR}/vorn-profile.stamp)
  file(GLOB_RECURSE profiled_sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/assembler/*.cpp ${PROJECT_SOURCE_DIR}/assembler/*.hpp
       ${PROJECT_SOURCE_DIR}/assembler/CMakeLists.txt)
  cmake_host_system_information(RESULT profile_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_command(
    OUTPUT ${profile_stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DTREE=${profile_tree}
            -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCXX=${CMAKE_CXX_COMPILER}
            -DGENERATOR=${CMAKE_GENERATOR} -DFLAGS=${CMAKE_CXX_FLAGS}
            -DPYTHON=${Python3_EXECUTABLE} -DJOBS=${profile_jobs}
            -DSTAMP=${profile_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/train_profile.cmake
    DEPENDS ${profiled_sources} ${PROJECT_SOURCE_DIR}/bench/gen_program.py
            ${PROJECT_SOURCE_DIR}/cmake/train_profile.cmake
    COMMENT "Training the profile vorn is optimised by"
    VERBATIM)
  add_custom_target(vorn_profile DEPENDS ${profile_stamp})

  foreach(target IN LISTS vorn_libraries ITEMS vorn)
    add_dependencies(${target} vorn_profile)
    # Code the training never ran keeps the usual optimisation; a profile that
    # does not fit a function (it cannot, built from the same sources and
    # flags) would only be left unused.
    target_compile_options(${target} PRIVATE -fprofile-use -fprofile-partial-training
                                             -Wno-missing-profile -Wno-error=coverage-mismatch)
    # And across its libraries at link time (the test programs that link them
    # are then optimised so too). Objects that keep their usual code as well
    # measured slower.
    if(vorn_link_time_optimisation)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
    get_target_property(target_sources ${target} SOURCES)
    set_source_files_properties(${target_sources} PROPERTIES OBJECT_DEPENDS ${profile_stamp})
  endforeach()
endif()
