# Run at build time (cmake -P) over every source and header of the tree:
# refuses an include that climbs out of its folder with "../", which would
# reach a header past the layer's include path, and a curses header in src/
# anywhere but the console library's one source file, so that the door
# itself never needs ncursesw to load (its tests may include one).
#
#   -DROOT=<source dir> -DSTAMP=<file written when all is well>
#   -DFOLDERS=<folders under ROOT, comma-separated>
#   -DCURSES_ALLOWED=<the one file, relative to ROOT, that may include curses>

set(problems "")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files RELATIVE ${ROOT}
    ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.inc)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
        string(STRIP "${line}" line)
        string(APPEND problems "\n  ${file}: ${line}: an include may not climb out "
          "of its folder with \"../\"; name the header by its layer (\"layer/name.h\")")
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(ncursesw?/)?(n?curses|term|panel|menu|form|unctrl)\\.h>"
         AND file MATCHES "^src/" AND NOT file STREQUAL CURSES_ALLOWED)
        string(STRIP "${line}" line)
        string(APPEND problems "\n  ${file}: ${line}: only ${CURSES_ALLOWED} may include "
          "curses headers; it is built apart as gazette-console.so")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "The layer wall is broken:${problems}")
endif()
file(TOUCH ${STAMP})
