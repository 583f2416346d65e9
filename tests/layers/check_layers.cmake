cmake_minimum_required(VERSION 3.25)
# The engine's one-way layers, checked on the sources themselves: every include
# of an engine folder's file names its own folder or one that the folder's
# layer view (ENGINE_VIEWS/<folder>, made by engine/CMakeLists.txt) links.
# The compiler enforces the same views, but only for the headers it reaches
# through their own folder's sources, and never for includes that climb out
# with "..".
file(GLOB folders RELATIVE ${ENGINE_VIEWS} ${ENGINE_VIEWS}/*)
file(GLOB engine_entries RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*)
set(faults "")
foreach(folder IN LISTS folders)
  file(GLOB visible RELATIVE ${ENGINE_VIEWS}/${folder} ${ENGINE_VIEWS}/${folder}/*)
  file(GLOB_RECURSE sources ${ENGINE_DIR}/${folder}/*.h ${ENGINE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
      string(REGEX REPLACE "/.*$" "" top "${path}")
      file(RELATIVE_PATH where ${ENGINE_DIR} ${source})
      if(path MATCHES "(^|/)\\.\\./")
        list(APPEND faults "${where}: ${path} climbs out of its folder")
      elseif(top IN_LIST engine_entries AND NOT top IN_LIST visible)
        list(APPEND faults "${where}: ${path} is not below the layer of ${folder}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT folders)
  message(FATAL_ERROR "no layer views under ${ENGINE_VIEWS}")
endif()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the engine's layers:\n${text}")
endif()
