# Helpers that turn the source folders into libraries and test programs.
# Sources are found by glob so that adding a file never needs a CMake edit.
#
# cmake/layers.txt lists the game's libraries, lowest first, each with the
# libraries it uses; scripts/check-layers holds the includes to the same
# table. Each library links what it uses and nothing else, so a library whose
# code calls upward fails to link on its own.

# vn_read_layers(): sets VN_LIBRARY_FOLDERS (lowest first) and, for every
# folder, VN_USES_<folder with / as _> in the caller's scope.
function(vn_read_layers)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt lines)
  set(folders "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(POP_FRONT words folder)
    list(APPEND folders ${folder})
    string(REPLACE "/" "_" name "${folder}")
    set(VN_USES_${name} ${words} PARENT_SCOPE)
  endforeach()
  set(VN_LIBRARY_FOLDERS ${folders} PARENT_SCOPE)
endfunction()

# vn_target_of(folder var): the library target of a folder, vn_<folder with
# / as _>.
function(vn_target_of folder var)
  string(REPLACE "/" "_" name "${folder}")
  set(${var} vn_${name} PARENT_SCOPE)
endfunction()

# vn_add_library(folder): a static library from every .cpp below the folder
# (but not below a library folder nested in it), linked to the libraries the
# folder uses; an interface library when the folder has no sources yet.
function(vn_add_library folder)
  vn_target_of(${folder} target)
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  foreach(other IN LISTS VN_LIBRARY_FOLDERS)
    string(FIND "${other}" "${folder}/" nested)
    if(nested EQUAL 0)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  set(uses "")
  foreach(used IN LISTS VN_USES_${name})
    vn_target_of(${used} used_target)
    list(APPEND uses ${used_target})
  endforeach()
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${uses})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${uses})
  endif()
endfunction()

# vn_add_game_libraries(): every library of the table but the platform layer
# (made beforehand, with the host libraries it needs), and vn_game, the whole
# game for the programs: the libraries nothing else uses, which bring the
# rest along.
function(vn_add_game_libraries)
  set(used_by_others "")
  foreach(folder IN LISTS VN_LIBRARY_FOLDERS)
    if(NOT folder STREQUAL "platform")
      vn_add_library(${folder})
    endif()
    string(REPLACE "/" "_" name "${folder}")
    list(APPEND used_by_others ${VN_USES_${name}})
  endforeach()
  add_library(vn_game INTERFACE)
  target_include_directories(vn_game INTERFACE ${CMAKE_SOURCE_DIR})
  foreach(folder IN LISTS VN_LIBRARY_FOLDERS)
    if(NOT folder IN_LIST used_by_others)
      vn_target_of(${folder} target)
      target_link_libraries(vn_game INTERFACE ${target})
    endif()
  endforeach()
endfunction()
