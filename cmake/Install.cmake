# The program folder that `cmake --install` lays out, and that the updater later keeps up to date
# (it owns the folder): a per-user prefix, by default ~/.local/opt/tandrel.
#   quorvane, update, xlsread (the .xls reader the client starts), pelto.ini.template, help/ (the user guide), 彩信示例文件/, 声音文件/,
#   share/applications/tandrel.desktop and share/icons/hicolor/... (copies for the desktop).
# A plain install also puts the desktop entry and the icons into the user's XDG folders
# ($XDG_DATA_HOME, by default ~/.local/share); a DESTDIR install does not.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/tandrel" CACHE PATH "Program folder" FORCE)
endif()

install(TARGETS quorvane update xlsread RUNTIME DESTINATION .)
install(FILES data/pelto.ini.template DESTINATION .)
install(DIRECTORY docs/help/ DESTINATION help)
install(DIRECTORY tools/servicesim/demo/ DESTINATION "彩信示例文件")
install(DIRECTORY data/sounds/ DESTINATION "声音文件")
install(FILES data/icons/tandrel.svg DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY data/icons/hicolor/ DESTINATION share/icons/hicolor)

# The desktop entry names the program folder it is installed into, known only at install time.
install(CODE "set(TANDREL_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/tandrel.desktop.in\")")
install(SCRIPT cmake/InstallDesktopEntry.cmake)

set(CPACK_PACKAGE_NAME "tandrel")
set(CPACK_PACKAGE_VENDOR "Tandrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "TGZ")
set(CPACK_PACKAGE_FILE_NAME "tandrel-${PROJECT_VERSION}-linux")
# The archive holds the program folder itself: unpack it where the program is to live.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
