# Runs each program of PROGRAMS ("|" between them) with a filter that picks none of its benchmarks: each
# must refuse it with exit code 2, naming its benchmarks, and measure nothing.
#   cmake -DPROGRAMS=<program>|<program>... -P filter_check.cmake
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(failed)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${program} --benchmark_filter=NoBenchmarkIsNamedSo
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    get_filename_component(name ${program} NAME)
    if(NOT result EQUAL 2 OR NOT err MATCHES "matches none of this program's benchmarks")
        list(APPEND failed "${name} (exit ${result}): ${err}")
    endif()
endforeach()
if(failed)
    list(JOIN failed "\n" text)
    message(FATAL_ERROR "filters run or failed:\n${text}")
endif()
