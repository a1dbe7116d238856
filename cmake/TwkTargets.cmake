# Helpers that turn a folder group into one library or one test program.

# Includes are written from src/ ("platform/fs/...", "tool/..."), the support libraries from their
# own folders ("libqz/qzFormat.h", "xml/...").
set(TWK_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/lib/libqz ${CMAKE_SOURCE_DIR}/src/lib)

# Precompiles one of the header sets of cmake/pch for the target's C++ files.
function(twk_precompile target header)
  if(TWK_PCH)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/${header}>")
  endif()
endfunction()

# The layer check: every library of src/ owns its folders, and a file may include only headers of its
# own library and of the libraries it depends on (directly or not). twk_library records each library;
# twk_layer_check writes what was recorded and adds the test that reads every include against it.
function(twk_layer_record name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(own)
  foreach(dep IN LISTS A_DEPS)
    if(dep MATCHES "^(twk_|libqz)")
      list(APPEND own ${dep})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TWK_LAYER_LIBS ${name})
  set_property(GLOBAL PROPERTY TWK_LAYER_DIRS_${name} ${A_DIRS})
  set_property(GLOBAL PROPERTY TWK_LAYER_DEPS_${name} ${own})
endfunction()

function(twk_layer_check)
  get_property(libs GLOBAL PROPERTY TWK_LAYER_LIBS)
  set(manifest "")
  foreach(lib IN LISTS libs)
    # What the library may reach: the closure of its dependencies.
    set(reach)
    set(todo ${lib})
    while(todo)
      list(POP_FRONT todo cur)
      if(NOT cur IN_LIST reach)
        list(APPEND reach ${cur})
        get_property(deps GLOBAL PROPERTY TWK_LAYER_DEPS_${cur})
        list(APPEND todo ${deps})
      endif()
    endwhile()
    get_property(dirs GLOBAL PROPERTY TWK_LAYER_DIRS_${lib})
    string(APPEND manifest "set(TWK_LAYER_DIRS_${lib} \"${dirs}\")\nset(TWK_LAYER_REACH_${lib} \"${reach}\")\n")
  endforeach()
  string(APPEND manifest "set(TWK_LAYER_LIBS \"${libs}\")\n")
  file(WRITE ${CMAKE_BINARY_DIR}/layers.cmake "${manifest}")
  add_test(NAME layer_check COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DMANIFEST=${CMAKE_BINARY_DIR}/layers.cmake -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(layer_check PROPERTIES LABELS layer_check)
endfunction()

# Collects the sources below DIRS (recursively): a folder belongs to one library as a whole.
function(twk_collect_sources out)
  cmake_parse_arguments(A "" "" "DIRS" ${ARGN})
  set(files)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.c ${CMAKE_SOURCE_DIR}/${d}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# twk_library(name DIRS d... [DEPS t...])
# A folder group with no sources yet becomes an interface library, so its dependents still link.
function(twk_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  # The sanitizer tree builds the libraries under its test programs: the platform layer and libqz,
  # the core up to the folder model (whose threads add and read items at once), and the widgets up
  # to the main frame (whose shut-down destroys dialogs that may still be asking a question).
  if(TWK_SANITIZE AND NOT name MATCHES "^(twk_platform|twk_platform_ui|libqz|libqz_ui|twk_xml|twk_onig|twk_iconv|twk_core_.*|twk_info|twk_folder|twk_ui_.*|twk_test_support)$")
    return()
  endif()
  if(NOT name STREQUAL "twk_test_support")
    twk_layer_record(${name} DIRS ${A_DIRS} DEPS ${A_DEPS})
  endif()
  twk_collect_sources(srcs DIRS ${A_DIRS})
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.(cpp|c)$")
  if(cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${TWK_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
    if(Qt6::Widgets IN_LIST A_DEPS)
      twk_precompile(${name} widgets_pch.h)
    else()
      twk_precompile(${name} core_pch.h)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${TWK_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# twk_test(name DIRS d... DEPS t... [SANITIZE] [NO_DISPLAY])
# One GoogleTest program per library, built beside the program; every test becomes a CTest test
# labelled with the program's name. NO_DISPLAY: the program runs under a QCoreApplication, which
# proves that the library under test needs no display.
function(twk_test name)
  cmake_parse_arguments(A "SANITIZE;NO_DISPLAY" "" "DIRS;DEPS" ${ARGN})
  if(TWK_SANITIZE AND NOT A_SANITIZE)
    return()
  endif()
  twk_collect_sources(srcs DIRS ${A_DIRS})
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  if(A_NO_DISPLAY)
    target_compile_definitions(${name} PRIVATE TWK_TEST_NO_DISPLAY)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} twk_test_support GTest::gtest GTest::gmock)
  twk_precompile(${name} test_pch.h)
  if(TWK_SANITIZE)
    # Under the sanitizers each process start is slow: run each program once, as one test.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
