# The core's folders are layers: a file includes from its own folder and the
# folders before it in LAYERS, never from one after it. File formats come
# before everything that computes, so the exports and the maps both write
# through them and neither depends on the other; the terrain (heights in
# metres, sea level, the heights of the whole planet) lies between the
# computation of a view and everything that writes the whole planet; the
# erosion works on the water's grid and drainage, below the maps.
#   cmake -DCORE=<core folder> -P check_layers.cmake
set(LAYERS planet exec formats noise surface shading terrain water erosion climate exports maps mesh)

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

# Follows the includes of `start` through every core header they name. For
# each include found, `callback` is called with the variables `header` (the
# file holding it), `line` (the include line) and `target` (the core path it
# names, or empty for a system header); it sets `follow` to FALSE to stop
# there. The failures it appends to `failures` are handed back.
macro(walk_includes start callback)
  set(queue ${start})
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
      set(target "")
      if(line MATCHES "\"([^\"/]+/[^\"]+)\"")
        set(target ${CMAKE_MATCH_1})
      endif()
      set(follow TRUE)
      cmake_language(CALL ${callback})
      if(follow AND target AND EXISTS ${CORE}/${target})
        list(APPEND queue ${target})
      endif()
    endforeach()
  endwhile()
endmacro()

# Headers that name things without computing them (a map's request and the
# call that writes it): what they include, followed through every include,
# reaches no noise, surface or shading header and no GDAL header, so the
# tool's options and the window's dialogs compile apart from the
# computation.
set(LIGHT maps/MapRequest.h maps/MapWriting.h maps/MapKinds.h maps/MapOptions.h maps/OptionText.h)
set(HEAVY noise surface shading)
macro(check_light)
  if(line MATCHES "<(gdal|cpl_|ogr)")
    string(APPEND failures "  ${start_file} reaches GDAL through ${header}\n")
  elseif(target MATCHES "^([^/]+)/")
    list(FIND HEAVY ${CMAKE_MATCH_1} heavy)
    if(NOT heavy EQUAL -1)
      string(APPEND failures "  ${start_file} reaches ${target} through ${header}\n")
      set(follow FALSE)
    endif()
  endif()
endmacro()
foreach(start_file IN LISTS LIGHT)
  walk_includes(${start_file} check_light)
endforeach()

# The raster files of formats/ write what they are told and know nothing of
# planets: followed through every include, they reach neither the planet
# record nor a terrain, maps or mesh header. Only the planet file and its
# field readers, the format of the planet record, read it.
set(PLANET_FORMATS formats/PlanetFile.h formats/PlanetFile.cpp formats/FieldReaders.h
                   formats/FieldReaders.cpp)
set(PLANET_BOUND planet/UnitPlanet.h)
set(PLANET_FOLDERS terrain maps mesh)
macro(check_raster)
  if(target MATCHES "^([^/]+)/")
    list(FIND PLANET_FOLDERS ${CMAKE_MATCH_1} bound)
    list(FIND PLANET_BOUND ${target} record)
    if(NOT bound EQUAL -1 OR NOT record EQUAL -1)
      if(header STREQUAL start_file)
        set(how "includes ${target}")
      else()
        set(how "reaches ${target} through ${header}")
      endif()
      string(APPEND failures "  ${start_file} ${how}: a raster file knows no planet\n")
      set(follow FALSE)
    endif()
  endif()
endmacro()
foreach(start_file IN LISTS sources)
  if(start_file MATCHES "^formats/")
    list(FIND PLANET_FORMATS ${start_file} planetFormat)
    if(planetFormat EQUAL -1)
      walk_includes(${start_file} check_raster)
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${failures}")
endif()
