# Installation into the standard places and the installable packages: a Debian package on Linux,
# an NSIS installer on Windows (docs/windows.md). Included from the top-level CMakeLists.txt.

include(GNUInstallDirs)

set(TWIGLORE_APP_ID io.twiglore.Twiglore)
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

if(WIN32)
  # The DLLs the programs link that are not Qt's own (QCoro, QtKeychain, SQLite) are found in the
  # prefixes the build used and copied beside the programs; windeployqt brings Qt's.
  install(TARGETS twiglore twiglore-cli RUNTIME_DEPENDENCY_SET twiglore_runtime
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(runtime_dirs "")
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND runtime_dirs ${prefix}/bin)
  endforeach()
  if(VCPKG_INSTALLED_DIR AND VCPKG_TARGET_TRIPLET)
    list(APPEND runtime_dirs ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin)
  endif()
  install(RUNTIME_DEPENDENCY_SET twiglore_runtime
          PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^[Qq]t6"
          POST_EXCLUDE_REGEXES "[Ss]ystem32"
          DIRECTORIES ${runtime_dirs}
          DESTINATION ${CMAKE_INSTALL_BINDIR})

  # windeployqt copies the Qt libraries, plugins and the QML modules the app imports next to the
  # executables in the installation folder.
  find_program(WINDEPLOYQT_EXECUTABLE windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
  if(WINDEPLOYQT_EXECUTABLE)
    install(CODE "
      execute_process(
        COMMAND \"${WINDEPLOYQT_EXECUTABLE}\" --release --no-translations --no-compiler-runtime
                --qmldir \"${CMAKE_SOURCE_DIR}/src/qml\"
                \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:twiglore>\"
                \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:twiglore-cli>\"
        COMMAND_ERROR_IS_FATAL ANY)
    ")
  else()
    message(WARNING "windeployqt not found: the installation will lack the Qt libraries")
  endif()
  # The MSVC runtime DLLs go into the installer too.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(InstallRequiredSystemLibraries)
else()
  install(TARGETS twiglore twiglore-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The freedesktop.org files: menu entry, software-centre metadata, the .tree file type and icons.
  install(FILES ${PACKAGING_DIR}/${TWIGLORE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PACKAGING_DIR}/${TWIGLORE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PACKAGING_DIR}/${TWIGLORE_APP_ID}.mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${TWIGLORE_APP_ID}.xml)
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${PACKAGING_DIR}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TWIGLORE_APP_ID}.png)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/assets/branding/Twiglore.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TWIGLORE_APP_ID}.svg)
endif()

# --- Packages (cmake --build build --target package, or scripts/package) ------------------------

set(CPACK_PACKAGE_NAME twiglore)
set(CPACK_PACKAGE_VENDOR "The Twiglore authors")
set(CPACK_PACKAGE_CONTACT "The Twiglore authors <hello@twiglore.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Outliner for notes and tasks")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://twiglore.io/")
set(CPACK_PACKAGE_DESCRIPTION "Twiglore keeps notes and tasks in one tree: every node has a title and a page, \
and any node can hold children to any depth. Pages save themselves, tasks are grouped by due date, \
trees are exported and imported as .tree files, and an optional hosted backend shares one tree \
between devices.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Twiglore)
set(CPACK_PACKAGE_EXECUTABLES twiglore Twiglore)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/src/resources/licenses/twiglore.txt)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_DISPLAY_NAME Twiglore)
  set(CPACK_NSIS_PACKAGE_NAME Twiglore)
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\twiglore.exe")
  set(CPACK_NSIS_MUI_ICON ${PACKAGING_DIR}/windows/twiglore.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PACKAGING_DIR}/windows/twiglore.ico)
  set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The Start-menu entry comes from CPACK_PACKAGE_EXECUTABLES; ".tree" files open with the app
  # (which asks how to import them). NSIS needs "\\\\" here for one backslash.
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
    WriteRegStr HKLM 'Software\\\\Classes\\\\.tree' '' 'Twiglore.Tree'
    WriteRegStr HKLM 'Software\\\\Classes\\\\Twiglore.Tree' '' 'Twiglore tree'
    WriteRegStr HKLM 'Software\\\\Classes\\\\Twiglore.Tree\\\\DefaultIcon' '' '$INSTDIR\\\\bin\\\\twiglore.exe,0'
    WriteRegStr HKLM 'Software\\\\Classes\\\\Twiglore.Tree\\\\shell\\\\open\\\\command' '' '\\\"$INSTDIR\\\\bin\\\\twiglore.exe\\\" \\\"%1\\\"'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
    DeleteRegKey HKLM 'Software\\\\Classes\\\\Twiglore.Tree'
    DeleteRegValue HKLM 'Software\\\\Classes\\\\.tree' ''
  ")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION editors)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Libraries the binaries link are found by dpkg-shlibdeps; what Qt loads at run time (the QML
  # modules the screens import, the SVG image plugin for the icons) is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(TWIGLORE_RUNTIME_PACKAGES
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-dialogs
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick-shapes qml6-module-qt-labs-folderlistmodel libqt6svg6)
  list(JOIN TWIGLORE_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  # Qt's own texts (the buttons of the file dialogs) in the user's language; English without it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
endif()

include(CPack)
