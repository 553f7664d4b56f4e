# Install-time: the desktop entry with the program's path under the prefix.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/reclift.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${RECLIFT_DESKTOP_IN}" "${entry}" @ONLY)
