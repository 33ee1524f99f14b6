# The Debian package: `cmake --build <tree> --target package` writes
# orbivex_<version>_amd64.deb with the executables and their man pages, the
# service's parameter file /etc/orbivex/Ini_parameters.par (a conffile, kept on
# upgrade), the systemd unit orbivex.service with the maintainer scripts that
# register it (packaging/debian/), and the README, the bus's description and
# its integrator's guide, the copyright and changelog.Debian.gz in
# /usr/share/doc/orbivex; the learned mode's network, with its licence and
# provenance, in /usr/share/orbivex/models.
install(TARGETS orbivex orbivex-headsim orbivex-calibrate orbivex-track orbivex-sample RUNTIME DESTINATION bin)

# A man page for each program, made from its own --help at build time so that
# the two cannot drift apart; in release builds, which the package is made from
# (a sanitizer's report on standard error would end up in the page).
if(CMAKE_BUILD_TYPE STREQUAL "Release")
find_program(HELP2MAN help2man REQUIRED)
set(ORBIVEX_MAN_PAGES
    "orbivex\;video tracker node for a pan-tilt head's CAN bus"
    "orbivex-headsim\;simulated pan-tilt head, remote command source and camera view on a CAN endpoint"
    "orbivex-calibrate\;fit the camera matrix to a calibration measurement file"
    "orbivex-track\;run the tracker over a recording and log every frame as CSV"
    "orbivex-sample\;write the sample footage with its ground truth")
set(man_outputs)
foreach(page IN LISTS ORBIVEX_MAN_PAGES)
  list(GET page 0 program)
  list(GET page 1 summary)
  set(out ${PROJECT_BINARY_DIR}/packaging/man/${program}.1.gz)
  # The FILES and SEE ALSO sections, which --help does not carry.
  set(sections ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
    COMMAND sh -c "\"$1\" --no-info --no-discard-stderr --version-string=\"$2\" --name=\"$3\" --include=\"$6\" \"$4\" | gzip -9n > \"$5\""
            sh ${HELP2MAN} ${PROJECT_VERSION} ${summary} $<TARGET_FILE:${program}> ${out} ${sections}
    DEPENDS ${program} ${sections} VERBATIM)
  list(APPEND man_outputs ${out})
endforeach()
# The parameter file's page, from the key table itself.
set(parameter_page ${PROJECT_BINARY_DIR}/packaging/man/orbivex-parameters.5.gz)
add_custom_command(OUTPUT ${parameter_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
  COMMAND sh -c "\"$1\" \"$2\" > \"$3.roff\" && gzip -9n < \"$3.roff\" > \"$3\""
          sh $<TARGET_FILE:orbivex-parameter-page> ${PROJECT_VERSION} ${parameter_page}
  DEPENDS orbivex-parameter-page VERBATIM)
add_custom_target(man-pages ALL DEPENDS ${man_outputs} ${parameter_page})
install(FILES ${man_outputs} DESTINATION share/man/man1)
install(FILES ${parameter_page} DESTINATION share/man/man5)

# The README's picture of the window, shot from this tree's programs on a virtual
# display; the package stage (scripts/test.sh) makes it before the package, so
# the picture shipped always shows the window as it is.
add_custom_target(doc-screenshot
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/screenshot.sh --bin ${PROJECT_BINARY_DIR}
          --out ${PROJECT_BINARY_DIR}/packaging/docs/screenshot.png
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
add_dependencies(doc-screenshot orbivex orbivex-headsim orbivex-sample)
install(FILES ${PROJECT_BINARY_DIR}/packaging/docs/screenshot.png DESTINATION share/doc/orbivex/docs OPTIONAL)
endif()

set(ORBIVEX_PACKAGE_CONTACT "Orbivex developers <orbivex@example.org>"
    CACHE STRING "Maintainer of the Debian package, as it appears in its control file and changelog")

# Debian's changelog of the package, dated when it is configured (or at SOURCE_DATE_EPOCH).
string(TIMESTAMP ORBIVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
          ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION share/doc/orbivex)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Ini_parameters.par DESTINATION /etc/orbivex)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orbivex.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/orbivex.dbc ${PROJECT_SOURCE_DIR}/docs/bus.md
        DESTINATION share/doc/orbivex)
install(FILES ${ORBIVEX_SOURCE_MODEL_DIR}/nanotrack_backbone.onnx ${ORBIVEX_SOURCE_MODEL_DIR}/nanotrack_head.onnx
              ${ORBIVEX_SOURCE_MODEL_DIR}/nanotrack_head.opencv46.onnx ${ORBIVEX_SOURCE_MODEL_DIR}/LICENSE
              ${ORBIVEX_SOURCE_MODEL_DIR}/README.md
        DESTINATION ${ORBIVEX_INSTALLED_MODEL_DIR})

set(ORBIVEX_CONFFILES ${PROJECT_BINARY_DIR}/packaging/conffiles)
file(WRITE ${ORBIVEX_CONFFILES} "/etc/orbivex/Ini_parameters.par\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbivex)
set(CPACK_PACKAGE_VENDOR Orbivex)
set(CPACK_PACKAGE_CONTACT "${ORBIVEX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Video tracker node for a pan-tilt head's CAN bus")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Orbivex reads frames from a camera, a stream or a recording, locks onto a"
       "target, follows it and reports every frame's angular offset, tracking window"
       "and state on the CAN bus beside a motorised pan-tilt head. It runs as a"
       "systemd service or with an operator window, calibrates its camera by walking"
       "the head over a grid, and comes with a simulated head, a camera fit and a"
       "tool that runs the tracker over a recording.")
# A Debian revision: the package's own changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ORBIVEX_CONFFILES} ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
                                      ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
                                      ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
# deb-systemd-helper and deb-systemd-invoke of the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
