# Builds a fuzzer with clang and runs it for a short while over the seed files (qz_add_fuzz_test).
# -D SOURCE_DIR=<fuzz project> -D BINARY_DIR=<build folder> -D SEEDS=<seed folder> -D SECONDS=<run time>
# -D FUZZER=<target> [-D MAX_LEN=<longest input, default 65536>]
foreach(var SOURCE_DIR BINARY_DIR SEEDS SECONDS FUZZER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzz.cmake needs -D ${var}=...")
    endif()
endforeach()
if(NOT DEFINED MAX_LEN)
    set(MAX_LEN 65536)
endif()

find_program(CLANGXX NAMES clang++ clang++-14)
if(NOT CLANGXX)
    message(FATAL_ERROR "clang++ is not installed (Debian packages clang and libclang-rt-14-dev)")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
                        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fuzzer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${FUZZER} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the fuzzer failed")
endif()

# The corpus grows in the build folder; the committed seeds stay as they are. An input counts as a hang
# after 20 s: inputs take well under a second, but a sanitizer build on a loaded machine is slow.
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus)
execute_process(COMMAND ${BINARY_DIR}/${FUZZER} ${BINARY_DIR}/corpus ${SEEDS}
                        -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=20 -rss_limit_mb=1024
                        -print_final_stats=1
                WORKING_DIRECTORY ${BINARY_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a fault (crash-* or timeout-* input in ${BINARY_DIR})")
endif()
