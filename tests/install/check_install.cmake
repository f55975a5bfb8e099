# Installs the build into a staging folder (DESTDIR) as a package would, and checks what lands
# where: the programs, the menu entry, the metadata, the file type and the icons, and nothing else.
# The staged command-line tool must run, and the file type must load into a MIME database.
#
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DEXPECTED_VERSION=... -P check_install.cmake

foreach(var BUILD_DIR STAGE_DIR EXPECTED_VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
set(ENV{DESTDIR} ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${code}):\n${out}")
endif()

set(expected
  usr/bin/twiglore
  usr/bin/twiglore-cli
  usr/share/applications/io.twiglore.Twiglore.desktop
  usr/share/icons/hicolor/scalable/apps/io.twiglore.Twiglore.svg
  usr/share/metainfo/io.twiglore.Twiglore.metainfo.xml
  usr/share/mime/packages/io.twiglore.Twiglore.xml)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/io.twiglore.Twiglore.png)
endforeach()
list(SORT expected)

file(GLOB_RECURSE installed RELATIVE ${STAGE_DIR} LIST_DIRECTORIES false ${STAGE_DIR}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "Installed files differ.\nMissing: ${missing}\nUnexpected: ${extra}")
endif()

# The installed programs run on their own (no path back into the build folder is needed).
foreach(program twiglore twiglore-cli)
  execute_process(COMMAND ${STAGE_DIR}/usr/bin/${program} --version
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "Twiglore ${EXPECTED_VERSION}\n")
    message(FATAL_ERROR "${program} --version answered (${code}) '${out}' ${err}")
  endif()
endforeach()

# The same compiler the desktop runs after installing a package reads the file type.
find_program(UPDATE_MIME_DATABASE update-mime-database REQUIRED)
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${STAGE_DIR}/usr/share/mime
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "update-mime-database failed:\n${out}")
endif()
file(READ ${STAGE_DIR}/usr/share/mime/globs2 globs)
file(READ ${STAGE_DIR}/usr/share/mime/subclasses subclasses)
if(NOT globs MATCHES "application/x-twiglore-tree:\\*\\.tree")
  message(FATAL_ERROR "*.tree is not registered:\n${globs}")
endif()
if(NOT subclasses MATCHES "application/x-twiglore-tree application/json")
  message(FATAL_ERROR "the tree type is not a kind of JSON:\n${subclasses}")
endif()

file(REMOVE_RECURSE ${STAGE_DIR})
