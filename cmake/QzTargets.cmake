# Helpers shared by the subsystem folders.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(QZ_WARNINGS -Wall -Wextra -Wno-unused-parameter)
endif()
# Libraries are kept at zero warnings; tests and tools only show theirs.
set(QZ_LIBRARY_WARNINGS ${QZ_WARNINGS})
# Sanitizer instrumentation makes GCC's flow warnings (array bounds, null) report paths that cannot run.
if(QZ_WERROR AND NOT QZ_SANITIZE)
    list(APPEND QZ_LIBRARY_WARNINGS -Werror)
endif()

if(QZ_SANITIZE STREQUAL "address")
    set(qz_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QZ_SANITIZE STREQUAL "thread")
    set(qz_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QZ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QZ_SANITIZE must be empty, address or thread (got '${QZ_SANITIZE}')")
endif()
if(qz_sanitize_flags)
    add_compile_options(${qz_sanitize_flags})
    add_link_options(${qz_sanitize_flags})
endif()

# qz_add_library(NAME DIR... [LIBS ...]): one static library from every source under the given folders.
function(qz_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${QZ_LIBRARY_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qz_add_test_suite(LABEL DIR LIBS...): one GoogleTest program per test folder, every case a CTest test
# carrying the subsystem's label.
function(qz_add_test_suite label dir)
    file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    if(NOT test_sources)
        return()
    endif()
    set(target test_${label})
    add_executable(${target} ${test_sources})
    target_compile_options(${target} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARGN} qz_testsupport GTest::gtest GTest::gmock)
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/qt_print.h)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

# A libFuzzer target run by ctest (label fuzz unless LABEL says otherwise) for SECONDS on its seeds: the
# fuzz project is a CMake project of its own, configured and built with clang when the test runs, so that
# the main build keeps whatever compiler it has.
#   qz_add_fuzz_test(NAME <test> PROJECT <fuzz project folder> FUZZER <target> SEEDS <seed folder>
#                    SECONDS <run time> [MAX_LEN <longest input>] [LABEL <label>] [TIMEOUT <s>])
function(qz_add_fuzz_test)
    cmake_parse_arguments(FUZZ "" "NAME;PROJECT;FUZZER;SEEDS;SECONDS;MAX_LEN;LABEL;TIMEOUT" "" ${ARGN})
    if(NOT FUZZ_MAX_LEN)
        set(FUZZ_MAX_LEN 65536)
    endif()
    if(NOT FUZZ_LABEL)
        set(FUZZ_LABEL fuzz)
    endif()
    if(NOT FUZZ_TIMEOUT)
        set(FUZZ_TIMEOUT 600)
    endif()
    add_test(NAME ${FUZZ_NAME}
             COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${FUZZ_PROJECT} -D BINARY_DIR=${CMAKE_BINARY_DIR}/fuzz/${FUZZ_FUZZER}
                     -D FUZZER=${FUZZ_FUZZER} -D MAX_LEN=${FUZZ_MAX_LEN} -D SEEDS=${FUZZ_SEEDS}
                     -D SECONDS=${FUZZ_SECONDS} -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.cmake)
    set_tests_properties(${FUZZ_NAME} PROPERTIES LABELS ${FUZZ_LABEL} TIMEOUT ${FUZZ_TIMEOUT})
endfunction()
