# Helpers shared by the subsystem folders.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(QZ_WARNINGS -Wall -Wextra -Wno-unused-parameter)
endif()
# Libraries are kept at zero warnings; tests and tools only show theirs.
set(QZ_LIBRARY_WARNINGS ${QZ_WARNINGS})
# Sanitizer instrumentation makes GCC's flow warnings (array bounds, uninitialised values) report paths
# that cannot run: the sanitizer builds leave them to the plain build, which keeps them at zero.
if(QZ_WERROR AND NOT QZ_SANITIZE)
    list(APPEND QZ_LIBRARY_WARNINGS -Werror)
endif()
if(QZ_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QZ_WARNINGS -Wno-array-bounds -Wno-maybe-uninitialized)
    list(APPEND QZ_LIBRARY_WARNINGS -Wno-array-bounds -Wno-maybe-uninitialized)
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
    # What the sanitizers check does not depend on the optimiser's effort; -O1 keeps their reports' stacks
    # whole and compiles faster (it comes after the build type's level).
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endif()

# Full debug information (types, variables) costs much compile time and more at link; line
# tables alone still give backtraces, sanitizer reports and breakpoints with file and line. CI builds those.
set(QZ_DEBUG_INFO "full" CACHE STRING "Debug information of the builds with any: full or lines")
set_property(CACHE QZ_DEBUG_INFO PROPERTY STRINGS full lines)
if(QZ_DEBUG_INFO STREQUAL "lines")
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # Comes after the build type's -g on the command line, where the last level counts.
        add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    endif()
elseif(NOT QZ_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QZ_DEBUG_INFO must be full or lines (got '${QZ_DEBUG_INFO}')")
endif()

# ---- Build cost. Most of a unit's compile time goes to the Qt and standard headers it includes, so each
# target precompiles the system headers its units share, and compiles its units together in batches
# (unity build). Units of one batch share one translation unit: names at file scope (also in anonymous
# namespaces) must differ between the units of a target, and a file-scope "using namespace" reaches the
# units after it.
option(QZ_PCH "Precompile the system headers (Qt, standard library, ...) that a target's units share" ON)
option(QZ_UNITY "Compile a target's units together in batches (unity build)" ON)
set(QZ_UNITY_BATCH_SIZE 16 CACHE STRING "Units per batch of a unity build")
# The system headers worth precompiling: Qt's, the standard library's and a few heavy libraries'.
set(QZ_PCH_HEADER_PATTERN
    "^(Q[A-Za-z0-9]+|Qt[A-Za-z]+/[A-Za-z0-9_]+|[a-z_]+|nlohmann/json\\.hpp|gtest/gtest\\.h|gmock/gmock\\.h|pugixml\\.hpp|curl/curl\\.h)$")
if(QZ_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Lets ccache see which precompiled header a unit used (it then caches such units).
    add_compile_options(-fpch-preprocess)
elseif(QZ_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # ccache caches units built on clang's precompiled header only when the header holds no time stamp.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
if(QZ_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    # ccache caches units built on a precompiled header only when the header's macros and the time macros
    # are declared none of its concern; the sloppiness already configured is kept.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} --get-config sloppiness
                    OUTPUT_VARIABLE qz_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE " " "" qz_sloppiness "${qz_sloppiness}")
    string(REPLACE "," ";" qz_sloppiness "${qz_sloppiness}")
    list(APPEND qz_sloppiness pch_defines time_macros)
    list(REMOVE_DUPLICATES qz_sloppiness)
    list(REMOVE_ITEM qz_sloppiness "")
    string(REPLACE ";" "," qz_sloppiness "${qz_sloppiness}")
    find_program(QZ_ENV_PROGRAM env REQUIRED)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_ENV_PROGRAM} CCACHE_SLOPPINESS=${qz_sloppiness}
                                    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# qz_shared_system_headers(OUT SOURCE...): the system headers (as <name>) that at least two of the
# sources include, in name order.
function(qz_shared_system_headers out)
    set(all)
    foreach(src IN LISTS ARGN)
        if(NOT src MATCHES "\\.(cpp|h)$" OR NOT EXISTS "${src}")
            continue()
        endif()
        file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
        set(mine)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^<]*<([^>]+)>.*$" "\\1" header "${line}")
            if(header MATCHES "${QZ_PCH_HEADER_PATTERN}")
                list(APPEND mine "${header}")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES mine)
        list(APPEND all ${mine})
    endforeach()
    list(SORT all)
    set(shared)
    set(previous "")
    foreach(header IN LISTS all)
        if(header STREQUAL previous)
            list(APPEND shared "<${header}>")
        endif()
        set(previous "${header}")
    endforeach()
    list(REMOVE_DUPLICATES shared)
    set(${out} ${shared} PARENT_SCOPE)
endfunction()

# qz_speed_up(TARGET [NO_UNITY] [HEADERS header...]): a precompiled header of the given headers (absolute
# paths) and the system headers the target's units share, and, unless NO_UNITY, a unity build.
function(qz_speed_up target)
    cmake_parse_arguments(ARG "NO_UNITY" "" "HEADERS" ${ARGN})
    if(QZ_PCH)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/]")
        qz_shared_system_headers(headers ${sources})
        if(ARG_HEADERS OR headers)
            target_precompile_headers(${target} PRIVATE ${ARG_HEADERS} ${headers})
        endif()
    endif()
    if(QZ_UNITY AND NOT ARG_NO_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QZ_UNITY_BATCH_SIZE})
        # A unit included into a batch looks like a header to GCC, which then warns about classes whose
        # members use the unit's anonymous namespace; that warning is meant for real headers only.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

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
    qz_speed_up(${name})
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
    # Test code only drives the libraries, which keep their optimisation; -O1 compiles it a third cheaper.
    target_compile_options(${target} PRIVATE ${QZ_WARNINGS} $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
    target_link_libraries(${target} PRIVATE ${ARGN} qz_testsupport GTest::gtest GTest::gmock)
    # GoogleTest's printers for Qt values, in every test unit (a precompiled header must come first).
    set(printers ${PROJECT_SOURCE_DIR}/tests/support/qt_print.h)
    if(QZ_PCH)
        qz_speed_up(${target} HEADERS ${printers})
    else()
        target_compile_options(${target} PRIVATE -include ${printers})
        qz_speed_up(${target})
    endif()
    # Listing the cases starts the program: under a sanitizer on a busy machine that takes more than the
    # default five seconds.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

# A libFuzzer target run by ctest (label fuzz unless LABEL says otherwise) for SECONDS on its seeds. Every
# fuzz folder joins one project of its own (cmake/fuzz), configured with clang and built once, by the test
# qz_fuzzers_build that every fuzz test needs, so that the main build keeps whatever compiler it has.
#   qz_add_fuzz_test(NAME <test> PROJECT <fuzz folder> FUZZER <target> SEEDS <seed folder>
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
    get_property(dirs GLOBAL PROPERTY QZ_FUZZ_DIRS)
    if(NOT dirs)
        # The build test is added once every folder has named its fuzzers.
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qz_add_fuzzers_build_test)
    endif()
    if(NOT FUZZ_PROJECT IN_LIST dirs)
        set_property(GLOBAL APPEND PROPERTY QZ_FUZZ_DIRS ${FUZZ_PROJECT})
    endif()
    set_property(GLOBAL APPEND PROPERTY QZ_FUZZ_LABELS ${FUZZ_LABEL})
    add_test(NAME ${FUZZ_NAME}
             COMMAND ${CMAKE_COMMAND} -D FUZZER=${CMAKE_BINARY_DIR}/fuzz/build/bin/${FUZZ_FUZZER}
                     -D BINARY_DIR=${CMAKE_BINARY_DIR}/fuzz/${FUZZ_FUZZER} -D MAX_LEN=${FUZZ_MAX_LEN}
                     -D SEEDS=${FUZZ_SEEDS} -D SECONDS=${FUZZ_SECONDS} -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.cmake)
    set_tests_properties(${FUZZ_NAME} PROPERTIES LABELS ${FUZZ_LABEL} TIMEOUT ${FUZZ_TIMEOUT}
                                                 FIXTURES_REQUIRED qz_fuzzers)
endfunction()

# The fuzz project's build: configures it with clang (through ccache when there is one) and builds every
# fuzzer. The target qz_fuzzers builds it on its own (CI's stage of its own, before the tests); the test
# qz_fuzzers_build, the fixture of the fuzz tests, builds what is left (nothing after qz_fuzzers). The test
# carries every fuzz label, so that it runs with any of them and is left out with them (-LE fuzz).
function(qz_add_fuzzers_build_test)
    get_property(dirs GLOBAL PROPERTY QZ_FUZZ_DIRS)
    get_property(labels GLOBAL PROPERTY QZ_FUZZ_LABELS)
    list(REMOVE_DUPLICATES labels)
    set(dirs_file ${CMAKE_BINARY_DIR}/fuzz/fuzz_dirs.cmake)
    file(CONFIGURE OUTPUT ${dirs_file} CONTENT "set(QZ_FUZZ_DIRS \"@dirs@\")\n" @ONLY)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    set(build_fuzzers ${CMAKE_COMMAND} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}/cmake/fuzz
                      -D BINARY_DIR=${CMAKE_BINARY_DIR}/fuzz/build -D DIRS_FILE=${dirs_file}
                      -D DEBUG_INFO=${QZ_DEBUG_INFO} -P ${PROJECT_SOURCE_DIR}/cmake/build_fuzzers.cmake)
    add_custom_target(qz_fuzzers COMMAND ${build_fuzzers} USES_TERMINAL VERBATIM)
    add_test(NAME qz_fuzzers_build COMMAND ${build_fuzzers})
    set_tests_properties(qz_fuzzers_build PROPERTIES LABELS "${labels}" TIMEOUT 1800 PROCESSORS ${cores}
                                                     FIXTURES_SETUP qz_fuzzers)
endfunction()
