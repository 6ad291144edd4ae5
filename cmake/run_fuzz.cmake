# Runs a fuzzer built by the fuzz project for a short while over the seed files (qz_add_fuzz_test).
# -D FUZZER=<fuzzer program> -D BINARY_DIR=<work folder> -D SEEDS=<seed folder> -D SECONDS=<run time>
# [-D MAX_LEN=<longest input, default 65536>]
foreach(var FUZZER BINARY_DIR SEEDS SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzz.cmake needs -D ${var}=...")
    endif()
endforeach()
if(NOT DEFINED MAX_LEN)
    set(MAX_LEN 65536)
endif()
if(NOT EXISTS ${FUZZER})
    message(FATAL_ERROR "${FUZZER} is not built (the test qz_fuzzers_build builds it)")
endif()

# The corpus grows in the work folder; the committed seeds stay as they are. An input counts as a hang
# after 20 s: inputs take well under a second, but a sanitizer build on a loaded machine is slow.
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus)
execute_process(COMMAND ${FUZZER} ${BINARY_DIR}/corpus ${SEEDS}
                        -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=20 -rss_limit_mb=1024
                        -print_final_stats=1
                WORKING_DIRECTORY ${BINARY_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a fault (crash-* or timeout-* input in ${BINARY_DIR})")
endif()
