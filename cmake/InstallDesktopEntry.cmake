# Run by `cmake --install`: writes the desktop entry for the folder being installed into and, for a
# plain install, copies it and the icons into the user's XDG folders. A package's folder is only
# known once it is unpacked, so a CPack archive carries the icons but no entry.
if(NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(TANDREL_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}")
  configure_file("${TANDREL_DESKTOP_TEMPLATE}" "${folder}/share/applications/tandrel.desktop" @ONLY)
  message(STATUS "Installing: ${folder}/share/applications/tandrel.desktop")
  if("$ENV{DESTDIR}" STREQUAL "")
    set(xdg "$ENV{XDG_DATA_HOME}")
    if(xdg STREQUAL "")
      set(xdg "$ENV{HOME}/.local/share")
    endif()
    file(INSTALL "${folder}/share/applications/tandrel.desktop" DESTINATION "${xdg}/applications")
    file(INSTALL "${folder}/share/icons/hicolor/" DESTINATION "${xdg}/icons/hicolor")
  endif()
endif()
