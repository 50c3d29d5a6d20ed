# quatrane_library(<target> DEPS <libs...> TEST_DEPS <libs...> TEST_ENV <VAR=value...>)
#
# Every .cpp in the calling folder (except main.cpp) makes the static library;
# every .cpp in its tests/ folder makes <target>_tests, registered with CTest.
function(quatrane_library target)
  cmake_parse_arguments(Q "" "" "DEPS;TEST_DEPS;TEST_ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Q_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      QUATRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUATRANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    gtest_discover_tests(${target}_tests
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "${Q_TEST_ENV}")
  endif()
endfunction()
