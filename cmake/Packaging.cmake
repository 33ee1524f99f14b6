# The Debian package: `cmake --build <tree> --target package` writes
# orbivex_<version>_amd64.deb with the executables, the service's parameter
# file /etc/orbivex/Ini_parameters.par (a conffile, kept on upgrade) and the
# systemd unit orbivex.service.
install(TARGETS orbivex orbivex-headsim orbivex-calibrate orbivex-track orbivex-sample RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Ini_parameters.par DESTINATION /etc/orbivex)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orbivex.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/orbivex.dbc DESTINATION share/doc/orbivex)

set(ORBIVEX_CONFFILES ${PROJECT_BINARY_DIR}/packaging/conffiles)
file(WRITE ${ORBIVEX_CONFFILES} "/etc/orbivex/Ini_parameters.par\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbivex)
set(CPACK_PACKAGE_VENDOR Orbivex)
set(CPACK_PACKAGE_CONTACT "Orbivex developers <orbivex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Video tracker node for a pan-tilt head's CAN bus")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ORBIVEX_CONFFILES})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
