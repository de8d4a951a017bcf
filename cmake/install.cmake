# The install step, laid out as Debian lays out its games: the launcher in
# games/, the game in its private lib/games/iontide/, the read-only data in
# share/games/iontide/, with the menu entry, icons, AppStream entry and
# manual pages, the modders' tools in games/ as iontide-NAME, and their docs
# and the level sources in share/doc/iontide/.  `cmake --install` honours
# --prefix and DESTDIR.

set(IONTIDE_VERSION ${PROJECT_VERSION})
# The game's AppStream id, one of the values that need a real owner before a
# release (README, "Before a release").
set(IONTIDE_APPSTREAM_ID org.example.iontide)
set(IONTIDE_INSTALL_GAMESDIR games CACHE STRING
  "The launcher's folder, relative to the install prefix")
set(IONTIDE_INSTALL_GAMEDIR lib/games/iontide CACHE STRING
  "The game binary's private folder, relative to the install prefix")
set(IONTIDE_INSTALL_DATADIR share/games/iontide CACHE STRING
  "The game's read-only data, relative to the install prefix")
set(IONTIDE_INSTALL_DOCDIR share/doc/iontide CACHE STRING
  "The modders' docs and the level sources, relative to the install prefix")
foreach(dir GAMESDIR GAMEDIR DATADIR DOCDIR)
  if(IS_ABSOLUTE "${IONTIDE_INSTALL_${dir}}")
    message(FATAL_ERROR "IONTIDE_INSTALL_${dir} must be relative to the prefix")
  endif()
endforeach()

# The launcher finds the game and the data from its own folder, so the
# same script runs from the package and from a DESTDIR staging tree.
file(RELATIVE_PATH IONTIDE_LAUNCHER_TO_GAME /${IONTIDE_INSTALL_GAMESDIR}
  /${IONTIDE_INSTALL_GAMEDIR}/iontide)
file(RELATIVE_PATH IONTIDE_LAUNCHER_TO_DATA /${IONTIDE_INSTALL_GAMESDIR}
  /${IONTIDE_INSTALL_DATADIR})
set(IONTIDE_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(IONTIDE_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
configure_file(${IONTIDE_DIST_DIR}/iontide.in ${IONTIDE_DIST_OUT}/iontide @ONLY)
configure_file(${IONTIDE_DIST_DIR}/iontide.metainfo.xml.in
  ${IONTIDE_DIST_OUT}/${IONTIDE_APPSTREAM_ID}.metainfo.xml @ONLY)
# The manual pages carry the version and the release date.
set(IONTIDE_MAN_PAGES iontide.6)
foreach(tool ${IONTIDE_INSTALLED_TOOLS})
  list(APPEND IONTIDE_MAN_PAGES iontide-${tool}.6)
endforeach()
foreach(page ${IONTIDE_MAN_PAGES})
  configure_file(${IONTIDE_DIST_DIR}/${page}.in ${IONTIDE_DIST_OUT}/${page}
    @ONLY)
endforeach()

install(TARGETS iontide RUNTIME DESTINATION ${IONTIDE_INSTALL_GAMEDIR})
install(PROGRAMS ${IONTIDE_DIST_OUT}/iontide
  DESTINATION ${IONTIDE_INSTALL_GAMESDIR})
# The modders' tools, named for the game beside the launcher.
foreach(tool ${IONTIDE_INSTALLED_TOOLS})
  install(PROGRAMS $<TARGET_FILE:${tool}>
    DESTINATION ${IONTIDE_INSTALL_GAMESDIR} RENAME iontide-${tool})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/levels.md
  ${CMAKE_SOURCE_DIR}/docs/tracker-import.md
  DESTINATION ${IONTIDE_INSTALL_DOCDIR})
# The twelve levels' sources, for iontide-levelc.
file(GLOB IONTIDE_LEVEL_SOURCES ${CMAKE_SOURCE_DIR}/assets/levels/level*.lvs)
install(FILES ${IONTIDE_LEVEL_SOURCES}
  DESTINATION ${IONTIDE_INSTALL_DOCDIR}/examples)
# Only what the game loads: a sound.opt, score.hgs or stray file left in the
# run folder by a test or a player stays out of the install.
install(DIRECTORY ${IONTIDE_RUN_DIR}/bitmap ${IONTIDE_RUN_DIR}/sound
  ${IONTIDE_RUN_DIR}/level
  DESTINATION ${IONTIDE_INSTALL_DATADIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES_MATCHING PATTERN "*.dat" PATTERN "*.wav" PATTERN "*.lvl")

# The menu entry runs the launcher by its installed path, known only when
# installing (--prefix may change it); a path with blanks or other reserved
# characters is quoted and escaped as the desktop entry rules ask.
install(CODE "set(iontide_desktop_in [[${IONTIDE_DIST_DIR}/iontide.desktop.in]])
  set(iontide_dist_out [[${IONTIDE_DIST_OUT}]])
  set(iontide_launcher [[${IONTIDE_INSTALL_GAMESDIR}/iontide]])")
install(CODE [[
  set(exec "${CMAKE_INSTALL_PREFIX}/${iontide_launcher}")
  set(reserved FALSE)
  foreach(c " " "\t" "\n" "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?"
      "#" "(" ")" "`")
    string(FIND "${exec}" "${c}" at)
    if(NOT at EQUAL -1)
      set(reserved TRUE)
    endif()
  endforeach()
  if(reserved)
    string(REPLACE "\\" "\\\\" exec "${exec}")
    foreach(c "\"" "`" "$")
      string(REPLACE "${c}" "\\${c}" exec "${exec}")
    endforeach()
    # The value is itself a string in which a backslash is written twice.
    string(REPLACE "\\" "\\\\" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" IONTIDE_DESKTOP_EXEC "${exec}")
  # One file for each destination, so that two installs at once (the
  # install tests) never write the same file.
  string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(entry "${iontide_dist_out}/desktop-${key}/iontide.desktop")
  configure_file("${iontide_desktop_in}" "${entry}" @ONLY)
  file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
]])
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${IONTIDE_DIST_OUT}/${IONTIDE_APPSTREAM_ID}.metainfo.xml
  DESTINATION share/metainfo)
foreach(page ${IONTIDE_MAN_PAGES})
  install(FILES ${IONTIDE_DIST_OUT}/${page} DESTINATION share/man/man6)
endforeach()

if(NOT BUILD_TESTING)
  return()
endif()

# The installed game, end to end: a staged install, its launcher's edge
# cases, the validators, and real games under Xvfb for two players.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(IONTIDE_INSTALL_TEST_ENV
  "IONTIDE_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "IONTIDE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "IONTIDE_RUN_DIR=${IONTIDE_RUN_DIR}"
  "IONTIDE_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools"
  "IONTIDE_VERSION=${IONTIDE_VERSION}"
  "IONTIDE_APPSTREAM_ID=${IONTIDE_APPSTREAM_ID}"
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e"
  "PYTHONDONTWRITEBYTECODE=1")
foreach(t layout play)
  add_test(NAME install.${t}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_install_${t}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/install)
  set_tests_properties(install.${t} PROPERTIES
    LABELS install TIMEOUT 300 PROCESSORS 2
    ENVIRONMENT "${IONTIDE_INSTALL_TEST_ENV}")
endforeach()
