# The core's folders are layers: a file includes from its own folder and the
# folders before it in LAYERS, never from one after it. File formats come
# before everything that computes, so the exports and the maps both write
# through them and neither depends on the other.
#   cmake -DCORE=<core folder> -P check_layers.cmake
set(LAYERS planet exec formats noise surface shading exports maps water mesh)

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

# Headers that name things without computing them (a map's request and the
# call that writes it): what
# they include, followed through every include, reaches no noise, surface or
# shading header and no GDAL header, so the tool's options and the window's
# dialogs compile apart from the computation.
set(LIGHT maps/MapRequest.h maps/MapWriting.h)
set(HEAVY noise surface shading)
foreach(light IN LISTS LIGHT)
  set(queue ${light})
  set(seen "")
  while(queue)
    list(POP_FRONT queue header)
    list(FIND seen ${header} done)
    if(NOT done EQUAL -1)
      continue()
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${CORE}/${header} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "<(gdal|cpl_|ogr)")
        string(APPEND failures "  ${light} reaches GDAL through ${header}\n")
      elseif(line MATCHES "\"(([^\"/]+)/[^\"]+)\"")
        set(target ${CMAKE_MATCH_1})
        list(FIND HEAVY ${CMAKE_MATCH_2} heavy)
        if(NOT heavy EQUAL -1)
          string(APPEND failures "  ${light} reaches ${target} through ${header}\n")
        elseif(EXISTS ${CORE}/${target})
          list(APPEND queue ${target})
        endif()
      endif()
    endforeach()
  endwhile()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${failures}")
endif()
