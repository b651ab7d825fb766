# Refuses a source folder that includes a header of a folder above it, or a widget header
# where the folder must do without widgets. Run by the build before the folder's library is
# compiled; writes STAMP when the folder is clean.
#   DIR      the folder to scan
#   LAYER    its name
#   ALLOWED  the folders it may include from, separated by ","
#   FOLDERS  every folder of the source tree, separated by ","
#   WIDGETS  ON when widget headers are allowed
#   WIDGET_HEADERS  the header folders of the widget libraries, separated by ","
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" folders "${FOLDERS}")
string(REPLACE "," ";" widget_headers "${WIDGET_HEADERS}")
file(GLOB_RECURSE files "${DIR}/*.h" "${DIR}/*.cpp")
set(errors "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z_]+)/")
      set(folder "${CMAKE_MATCH_1}")
      if(folder IN_LIST folders AND NOT folder IN_LIST allowed)
        string(APPEND errors "\n  ${file}: ${line}\n    (${LAYER} may include only ${ALLOWED})")
      endif()
    endif()
    if(NOT WIDGETS)
      set(widget_header OFF)
      if(line MATCHES "#[ \t]*include[ \t]*<(QtWidgets|QtPrintSupport)[/>]")
        set(widget_header ON)
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z0-9_]+)>")
        set(header "${CMAKE_MATCH_1}")
        foreach(dir IN LISTS widget_headers)
          if(EXISTS "${dir}/${header}")
            set(widget_header ON)
          endif()
        endforeach()
      endif()
      if(widget_header)
        string(APPEND errors "\n  ${file}: ${line}\n    (${LAYER} must not use widgets)")
      endif()
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Include from a higher layer:${errors}")
endif()
file(WRITE "${STAMP}" "")
