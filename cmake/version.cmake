# debian/changelog is Debian's own record of the version: its newest entry
# must name the upstream version that project() gives, or the build stops.
# Also runs as a script (cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P), which
# the install tests use on changelogs of their own.

# The upstream part of a Debian version: no epoch, no Debian revision.
function(iontide_upstream_version debian_version out)
  string(REGEX REPLACE "^[0-9]+:" "" version "${debian_version}")
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(iontide_check_changelog changelog version)
  file(STRINGS "${changelog}" first LIMIT_COUNT 1)
  if(NOT first MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^) ]+)\\)")
    message(FATAL_ERROR "${changelog}: the first line names no version")
  endif()
  iontide_upstream_version("${CMAKE_MATCH_1}" upstream)
  if(NOT upstream STREQUAL version)
    message(FATAL_ERROR "${changelog} is at ${upstream} but project() at "
      "${version}: add a changelog entry for ${version} (dch -v ${version}), "
      "or change the version in CMakeLists.txt")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  iontide_check_changelog("${CHANGELOG}" "${VERSION}")
elseif(EXISTS ${CMAKE_SOURCE_DIR}/debian/changelog)
  # Configured again whenever the changelog changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/debian/changelog)
  iontide_check_changelog(${CMAKE_SOURCE_DIR}/debian/changelog
    ${PROJECT_VERSION})
endif()
