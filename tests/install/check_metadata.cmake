# The desktop entry and the software-centre metadata pass the validators the desktops use.
#
#   cmake -DPACKAGING_DIR=... -P check_metadata.cmake

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PACKAGING_DIR}/io.twiglore.Twiglore.desktop
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0 OR out MATCHES "error:")
  message(FATAL_ERROR "desktop-file-validate:\n${out}")
endif()

execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PACKAGING_DIR}/io.twiglore.Twiglore.metainfo.xml
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate:\n${out}")
endif()

# The menu entry opens .tree files, and the metadata names the same file type and entry.
file(READ ${PACKAGING_DIR}/io.twiglore.Twiglore.desktop desktop)
file(READ ${PACKAGING_DIR}/io.twiglore.Twiglore.metainfo.xml metainfo)
if(NOT desktop MATCHES "\nMimeType=application/x-twiglore-tree;" OR NOT desktop MATCHES "\nExec=twiglore %f")
  message(FATAL_ERROR "the desktop entry does not open .tree files with the app")
endif()
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">io.twiglore.Twiglore.desktop</launchable>")
  message(FATAL_ERROR "the metadata does not name the desktop entry")
endif()
