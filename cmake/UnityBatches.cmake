# Unity build of the game's programs and libraries (VN_UNITY, the player's
# build of scripts/run): each target's sources are compiled in batches, one
# file including several, which parses the shared headers once per batch
# instead of once per file. scripts/unity-batches chooses the batches so that
# no file's internal helpers meet another file that names them; files it
# leaves out compile alone. The choice is made again whenever a source
# changes, since an edit may add a helper.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VN_UNITY_BATCH_SIZE 16 CACHE STRING "Most sources compiled in one unity batch")

function(vn_unity_batches)
  set(listing "")
  set(all_sources "")
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
      string(APPEND listing "${target} ${path}\n")
      list(APPEND all_sources ${path})
    endforeach()
  endforeach()
  set(listing_file ${CMAKE_BINARY_DIR}/unity-sources.txt)
  file(WRITE ${listing_file} "${listing}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity-batches --size ${VN_UNITY_BATCH_SIZE} --root ${CMAKE_SOURCE_DIR}
    INPUT_FILE ${listing_file}
    OUTPUT_VARIABLE answer
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "scripts/unity-batches failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/scripts/unity-batches ${all_sources})
  string(REPLACE "\n" ";" lines "${answer}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 path)
    list(GET fields 1 batch)
    set(batch_of_${path} ${batch})
  endforeach()
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(paths "")
    set(alone "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
      list(APPEND paths ${path})
      if(DEFINED batch_of_${path})
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                    PROPERTIES UNITY_GROUP ${batch_of_${path}})
      else()
        list(APPEND alone ${path})
      endif()
    endforeach()
    # A batch includes its files in the target's order: the answer's order,
    # which puts a file with file-scope using-directives last.
    set(batched "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE " .*" "" path "${line}")
      if(NOT path STREQUAL "" AND path IN_LIST paths)
        list(APPEND batched ${path})
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
                          SOURCES "${alone};${batched}")
  endforeach()
endfunction()
