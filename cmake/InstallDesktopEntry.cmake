# Run by `cmake --install` of the program folder: for a plain install, writes the desktop entry for
# the folder being installed into, and puts it and the icons into the user's XDG folders. A DESTDIR
# install or a package's folder is only known once it is in place, so neither gets an entry.
if(NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/" AND "$ENV{DESTDIR}" STREQUAL "")
  set(xdg "$ENV{XDG_DATA_HOME}")
  if(xdg STREQUAL "")
    set(xdg "$ENV{HOME}/.local/share")
  endif()
  set(TANDREL_DESKTOP_EXEC "\"${CMAKE_INSTALL_PREFIX}/quorvane\"")
  set(TANDREL_DESKTOP_PATH "${CMAKE_INSTALL_PREFIX}")
  configure_file("${TANDREL_DESKTOP_TEMPLATE}" "${xdg}/applications/tandrel.desktop" @ONLY)
  message(STATUS "Installing: ${xdg}/applications/tandrel.desktop")
  file(INSTALL "${TANDREL_ICONS}/tandrel.svg" DESTINATION "${xdg}/icons/hicolor/scalable/apps")
  file(INSTALL "${TANDREL_ICONS}/hicolor/" DESTINATION "${xdg}/icons/hicolor")
endif()
