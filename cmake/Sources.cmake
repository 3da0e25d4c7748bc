# torvale_library(name folder [DEPS ...]): a static library of every .cpp in the folder (not below
# it), keeping the platform files of this build (*_win.cpp or *_posix.cpp) and leaving out the
# other platform's. New files are picked up at the next build without editing a list.
function(torvale_library name folder)
  cmake_parse_arguments(arg "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(file IN LISTS sources)
    get_filename_component(stem ${file} NAME_WE)
    if(WIN32 AND stem MATCHES "_posix$")
      list(REMOVE_ITEM sources ${file})
    elseif(NOT WIN32 AND stem MATCHES "_win$")
      list(REMOVE_ITEM sources ${file})
    elseif(stem MATCHES "_(test|main)$" OR stem MATCHES "^main_")
      list(REMOVE_ITEM sources ${file})
    endif()
  endforeach()
  # A folder whose files all belong to the other platform gives a library of headers only.
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${arg_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

# Adds every immediate subfolder of `folder` that has a CMakeLists.txt, so each area owns its
# own build file.
function(torvale_add_subfolders folder)
  file(GLOB children LIST_DIRECTORIES true ${folder}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
