# Configures the fuzz project (cmake/fuzz) with clang and builds every fuzzer (qz_add_fuzz_test's fixture).
# -D SOURCE_DIR=<fuzz project> -D BINARY_DIR=<build folder> -D DIRS_FILE=<file naming the fuzz folders>
# [-D DEBUG_INFO=full|lines] (the main build's QZ_DEBUG_INFO)
foreach(var SOURCE_DIR BINARY_DIR DIRS_FILE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "build_fuzzers.cmake needs -D ${var}=...")
    endif()
endforeach()

find_program(CLANGXX NAMES clang++ clang++-14)
if(NOT CLANGXX)
    message(FATAL_ERROR "clang++ is not installed (Debian packages clang and libclang-rt-14-dev)")
endif()
set(launcher)
find_program(CCACHE ccache)
if(CCACHE)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
                        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher}
                        -DQZ_FUZZ_DIRS_FILE=${DIRS_FILE} -DQZ_DEBUG_INFO=${DEBUG_INFO}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fuzzers failed")
endif()
# As many jobs as the main build: CMAKE_BUILD_PARALLEL_LEVEL, or the processors this process may run on
# (nproc heeds a CPU affinity such as taskset's, which the host's core count does not).
set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
if(NOT jobs)
    execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT jobs)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j ${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the fuzzers failed")
endif()
