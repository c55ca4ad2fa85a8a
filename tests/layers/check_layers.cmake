# The core's folders are layers: a file includes from its own folder and the
# folders before it in LAYERS, never from one after it. File formats come
# before everything that computes, so the exports and the maps both write
# through them and neither depends on the other.
#   cmake -DCORE=<core folder> -P check_layers.cmake
set(LAYERS planet exec formats noise surface shading exports maps mesh)

file(GLOB_RECURSE sources RELATIVE ${CORE} ${CORE}/*.h ${CORE}/*.cpp)
set(failures "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder ${source})
  list(FIND LAYERS ${folder} own)
  if(own EQUAL -1)
    string(APPEND failures "  ${source}: folder ${folder} is not a layer of the list\n")
    continue()
  endif()
  file(STRINGS ${CORE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    list(FIND LAYERS ${target} other)
    if(other GREATER own)
      string(APPEND failures "  ${source} includes from ${target}/, a layer above ${folder}/\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${failures}")
endif()
