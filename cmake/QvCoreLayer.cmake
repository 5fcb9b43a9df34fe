# qv_core_layer(NAME <folder> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
#
# Builds the calling folder src/<folder> as the static library qv_<folder>: every .cpp of the folder
# except the Windows ones (*_win.cpp), headers found from src/, the common flags, DEPS linked publicly
# and PRIVATE_DEPS (the system libraries its seams wrap) privately.
#
# It keeps the layer rules at configure time: the core never links Qt, and a layer depends only on
# layers added before it (the top-level CMakeLists.txt adds them bottom-up), so an arrow pointing
# up fails here.
function(qv_core_layer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "DEPS;PRIVATE_DEPS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_NAME)
    message(FATAL_ERROR "qv_core_layer: NAME <folder> [DEPS ...] [PRIVATE_DEPS ...]")
  endif()
  set(target qv_${arg_NAME})
  foreach(dep IN LISTS arg_DEPS arg_PRIVATE_DEPS)
    if(dep MATCHES "^Qt[0-9]*::")
      message(FATAL_ERROR "${target}: the core links no Qt (${dep})")
    endif()
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${target}: ${dep} is not a target defined before it")
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  # The empty unit keeps the target valid while a folder is still being filled. Written once, so
  # configuring again does not relink everything.
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "")
  endif()
  add_library(${target} STATIC ${sources} ${anchor})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC qv_common_cfg ${arg_DEPS} PRIVATE ${arg_PRIVATE_DEPS})
endfunction()
