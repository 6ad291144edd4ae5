# Helpers shared by the subsystem folders.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(QZ_WARNINGS -Wall -Wextra -Wno-unused-parameter)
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
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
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
