# Installation into a GNU tree and the Debian package (cpack -G DEB).
# The programs find their read-only files in ../share/velmaro from bin/, the
# window its download module in the library tree's velmaro folder.

install(TARGETS velmaro velmaro-cli velmaro-emu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET velmaro_manual_download AND QT6_IS_SHARED_LIBS_BUILD)
  install(TARGETS velmaro_manual_download LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmaro)
endif()
install(FILES ${CMAKE_BINARY_DIR}/bin/setup.txt ${CMAKE_BINARY_DIR}/bin/pomoc_mini.txt
              ${CMAKE_BINARY_DIR}/bin/instrukcja_mini.pdf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmaro)
install(FILES data/velmaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The ".ust" type; dpkg's triggers update the MIME and desktop databases.
install(FILES data/velmaro-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME velmaro.xml)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Debian wants manual pages and the changelog compressed with gzip -9n.
# The Polish pages go to the Polish manual folder, read as UTF-8.
set(compressed_files)
foreach(source man/man1/velmaro.1 man/man1/velmaro-cli.1 man/man1/velmaro-emu.1
               man/pl/man1/velmaro.1 man/pl/man1/velmaro-cli.1 packaging/changelog)
  set(output ${CMAKE_BINARY_DIR}/compressed/${source}.gz)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/${source} ${output}
    DEPENDS ${CMAKE_BINARY_DIR}/${source}
    VERBATIM)
  list(APPEND compressed_files ${output})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed_files})
install(DIRECTORY ${CMAKE_BINARY_DIR}/compressed/man/ DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES data/debian/copyright ${CMAKE_BINARY_DIR}/compressed/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmaro)
set(CPACK_PACKAGE_VENDOR "Velmaro Elektronika Sp. z o.o.")
set(CPACK_PACKAGE_CONTACT "Velmaro Elektronika <serwis@velmaro.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velmaro.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the window's fixed layout is drawn for DejaVu Sans
# (Condensed), which only fonts-dejavu-extra carries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, libqt6sql6-sqlite")
# Opening the manual goes through the desktop's default PDF viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Velmaro mini GSM alarm modules")
set(CPACK_PACKAGE_DESCRIPTION "Prepares the settings of a Velmaro mini module (passwords, subscribers,
reaction table, test times, special functions), keeps them in .ust files,
programs them into the module over a serial cable, reads a module back,
sets and reads its clock, sends the SIM PIN and shows the GSM signal.

velmaro-cli does the same from a terminal; velmaro-emu plays the module
on a pseudo-terminal, so every operation can be tried without hardware.
Serial ports belong to the dialout group: add the user to it.")
include(CPack)
