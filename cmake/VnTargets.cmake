# Helpers that turn the source folders into libraries and test programs.
# Sources are found by glob so that adding a file never needs a CMake edit.

set(VN_GAME_LIBS "")

# vn_add_library(folder): a static library vn_<folder with / as _> from every
# .cpp below the folder; nothing when the folder has no sources yet.
function(vn_add_library folder)
  string(REPLACE "/" "_" name "${folder}")
  set(target vn_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    if(NOT folder STREQUAL "platform")
      target_link_libraries(${target} PUBLIC vn_platform)
    endif()
  endif()
  if(NOT folder STREQUAL "platform")
    set(VN_GAME_LIBS ${VN_GAME_LIBS} ${target} PARENT_SCOPE)
  endif()
endfunction()

# vn_game: everything of the game in one link group, then the platform layer.
function(vn_finish_game_group)
  set(real "")
  foreach(lib IN LISTS VN_GAME_LIBS)
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND real ${lib})
    endif()
  endforeach()
  add_library(vn_game INTERFACE)
  target_include_directories(vn_game INTERFACE ${CMAKE_SOURCE_DIR})
  if(real)
    list(JOIN real "," joined)
    target_link_libraries(vn_game INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
  target_link_libraries(vn_game INTERFACE vn_platform)
endfunction()
