# Install-time: bin/ links to the programs of the program folder.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/bin")
foreach(program reclift reclift-cli zizo-mkimage)
  if(EXISTS "${root}/lib/reclift/${program}")
    message(STATUS "Installing: ${root}/bin/${program}")
    file(CREATE_LINK "../lib/reclift/${program}" "${root}/bin/${program}" SYMBOLIC)
  endif()
endforeach()
