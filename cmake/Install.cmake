# Installing (cmake --install, GNUInstallDirs): the three programs in bin/,
# the demo data in share/varnholt/data (read-only there: what the game writes
# goes to the player's folders), the desktop's menu entry, the icons the data
# generator draws and the AppStream metadata. CPack makes a .deb of the same.

include(GNUInstallDirs)
set(VN_APP_ID com.quorlwickgames.Varnholt)

install(TARGETS Varnholt VNUpdater VNStart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data step's folder without what runs from the build folder wrote into
# it (the install's copies of the caches are rebuilt in the player's cache
# folder when they are out of date).
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/varnholt/data
  PATTERN "*.vntmp.*" EXCLUDE
  PATTERN ".keep" EXCLUDE
  PATTERN "inicache.bin" EXCLUDE
  PATTERN "MapRender.tga" EXCLUDE
  PATTERN "CachedImposters.bin" EXCLUDE
  PATTERN "CachedEnvironmentMaps.mob" EXCLUDE
  PATTERN "compiled_pc" EXCLUDE
  PATTERN "BestTimes.his" EXCLUDE
  PATTERN "simstats.dat" EXCLUDE)

install(FILES ${CMAKE_SOURCE_DIR}/cmake/desktop/${VN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/cmake/desktop/${VN_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/${VN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${VN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(TARGET vn_icons)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# cpack -G DEB in the build folder: varnholt_<version>_<arch>.deb, its
# dependencies read from the libraries the programs link (dpkg-shlibdeps)
# plus what they load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnholt)
set(CPACK_PACKAGE_VENDOR "Quorlwick Games")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time strategy game about fighting wildland fires")
set(CPACK_PACKAGE_DESCRIPTION
  "Command hand crews, bulldozers, pump trucks and aircraft against fire that spreads through the fuels of a 3D terrain under wind and weather.")
set(CPACK_PACKAGE_CONTACT "Varnholt developers <varnholt@quorlwick.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen in the programs' links: the fonts the game's
# faces are matched to, the OpenGL library SDL opens and Mesa's drivers;
# xdg-open for the web buttons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core, libgl1, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
