# Refuses a source folder that includes a header of a folder above it, or a widget header
# where the folder must do without widgets. Run by the build before the folder's library is
# compiled; writes STAMP when the folder is clean.
#   DIR      the folder to scan
#   LAYER    its name
#   ALLOWED  the folders it may include from, separated by ","
#   FOLDERS  every folder of the source tree, separated by ","
#   WIDGETS  ON when widget headers are allowed
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" folders "${FOLDERS}")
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
    if(NOT WIDGETS AND line MATCHES "#[ \t]*include[ \t]*<(QtWidgets|QtPrintSupport)/")
      string(APPEND errors "\n  ${file}: ${line}\n    (${LAYER} must not use widgets)")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Include from a higher layer:${errors}")
endif()
file(WRITE "${STAMP}" "")
