# Two layouts of the same files.
#
# The program folder (default): what `cmake --install` lays out and the updater later keeps up to
# date (it owns the folder): a per-user prefix, by default ~/.local/opt/tandrel, holding
#   quorvane with quorvane-stats.so (its statistics page), update, xlsread (the .xls reader the
#   client starts), pelto.ini.template, help/ (the user guide), 彩信示例文件/, 声音文件/.
# A plain install also puts the desktop entry and the icons into the user's XDG folders
# ($XDG_DATA_HOME, by default ~/.local/share); a DESTDIR install does not. The program folder
# itself carries no copy of them.
#
# The Debian package (-DTANDREL_SYSTEM_PACKAGE=ON, then `cpack -G DEB`, see scripts/package-deb.sh):
#   /usr/lib/tandrel/     the same program folder, never run from there
#   /usr/bin/tandrel      lays out the user's own program folder from it and starts the client
#   /usr/share/applications/tandrel.desktop, /usr/share/icons/hicolor/..., /usr/share/doc/tandrel/
option(TANDREL_SYSTEM_PACKAGE "Install as the Debian package lays out the program" OFF)

set(TANDREL_PACKAGE_RELEASE 1)
set(TANDREL_PACKAGE_VERSION "${PROJECT_VERSION}-${TANDREL_PACKAGE_RELEASE}")
set(TANDREL_PACKAGE_MAINTAINER "Tandrel developers <packages@tandrel.example>")

if(TANDREL_SYSTEM_PACKAGE)
  set(program_folder lib/tandrel)
  # The package needs its programs only, not everything else the project builds.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
else()
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/tandrel" CACHE PATH "Program folder" FORCE)
  endif()
  set(program_folder .)
endif()

install(TARGETS quorvane update xlsread RUNTIME DESTINATION ${program_folder})
# The statistics page's module, beside the program that opens it.
install(TARGETS tandrel_stats_module_ui LIBRARY DESTINATION ${program_folder})
install(FILES data/pelto.ini.template DESTINATION ${program_folder})
install(DIRECTORY docs/help/ DESTINATION ${program_folder}/help)
install(DIRECTORY tools/servicesim/demo/ DESTINATION "${program_folder}/彩信示例文件")
install(DIRECTORY data/sounds/ DESTINATION "${program_folder}/声音文件")

if(TANDREL_SYSTEM_PACKAGE)
  # What the launcher compares with the user's copy to know when to lay it out again.
  file(WRITE "${CMAKE_BINARY_DIR}/package-files/package-version" "${TANDREL_PACKAGE_VERSION}\n")
  install(FILES "${CMAKE_BINARY_DIR}/package-files/package-version" DESTINATION ${program_folder})
  install(PROGRAMS data/tandrel-launcher.sh DESTINATION bin RENAME tandrel)

  # The desktop entry starts the launcher from the search path.
  set(TANDREL_DESKTOP_EXEC "tandrel")
  set(TANDREL_DESKTOP_PATH "")
  configure_file(data/tandrel.desktop.in "${CMAKE_BINARY_DIR}/package-files/tandrel.desktop.with-path" @ONLY)
  file(READ "${CMAKE_BINARY_DIR}/package-files/tandrel.desktop.with-path" entry)
  string(REGEX REPLACE "\nPath=[^\n]*" "" entry "${entry}")
  file(WRITE "${CMAKE_BINARY_DIR}/package-files/tandrel.desktop" "${entry}")
  install(FILES "${CMAKE_BINARY_DIR}/package-files/tandrel.desktop" DESTINATION share/applications)
  install(FILES data/icons/tandrel.svg DESTINATION share/icons/hicolor/scalable/apps)
  install(DIRECTORY data/icons/hicolor/ DESTINATION share/icons/hicolor)

  # The package's documents: copyright and the Debian change log, compressed as Debian asks.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(data/debian/changelog.in "${CMAKE_BINARY_DIR}/package-files/changelog.Debian" @ONLY)
  execute_process(COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/package-files/changelog.Debian")
  install(FILES data/debian/copyright "${CMAKE_BINARY_DIR}/package-files/changelog.Debian.gz"
    DESTINATION share/doc/tandrel)

  set(CPACK_GENERATOR "DEB")
  set(CPACK_PACKAGE_NAME "tandrel")
  set(CPACK_PACKAGE_VENDOR "Tandrel")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_CONTACT "${TANDREL_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TANDREL_PACKAGE_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TANDREL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "net")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time, so dpkg-shlibdeps cannot see them: the database driver, the platform
  # plugins and a font for the Chinese texts.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
  # ... and the libraries the programs open on first use (cmake/LazyLibraries.cmake), named by the
  # packages that hold them here.
  get_property(lazy_files GLOBAL PROPERTY TANDREL_LAZY_LIBRARY_FILES)
  list(REMOVE_DUPLICATES lazy_files)
  foreach(file IN LISTS lazy_files)
    execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCH "^([^:,]+)" owner "${owner}")
    if(failed OR NOT owner)
      message(FATAL_ERROR "No Debian package holds ${file}")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${owner}")
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for an SMS, MMS, fax and voice messaging service")
  # CPack puts the summary first and indents every line of the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tandrel sends SMS and MMS messages, faxes and voice tasks through the
messaging service of the account it logs in with, keeps an address book
and a library of phrases, reads replies and follows the progress of tasks.
.
Each user runs a copy of the program in a folder of their own,
~/.local/opt/tandrel, laid out by the command tandrel at its first start.")
  set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
else()
  # The desktop entry names the program folder it is installed into, known only at install time.
  install(CODE "set(TANDREL_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/tandrel.desktop.in\")")
  install(CODE "set(TANDREL_ICONS \"${CMAKE_SOURCE_DIR}/data/icons\")")
  install(SCRIPT cmake/InstallDesktopEntry.cmake)

  set(CPACK_PACKAGE_NAME "tandrel")
  set(CPACK_PACKAGE_VENDOR "Tandrel")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_GENERATOR "TGZ")
  set(CPACK_PACKAGE_FILE_NAME "tandrel-${PROJECT_VERSION}-linux")
  # The archive holds the program folder itself: unpack it where the program is to live.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
endif()
include(CPack)
