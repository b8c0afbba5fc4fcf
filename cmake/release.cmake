# The release archive (`cpack` in build/win32): launcher.exe, signed when
# scripts/sign has signed this very build, the notes for administrators and
# the licence;
# beside it the test kit, the suite that proves that launcher.exe on any
# Windows machine (kit/).

# A signature made for an earlier build no longer belongs to the program.
set(LAUNCHER_SIGNED ${CMAKE_BINARY_DIR}/launcher-signed.exe)
add_custom_command(TARGET launcher POST_BUILD COMMAND ${CMAKE_COMMAND} -E rm -f ${LAUNCHER_SIGNED})

# The notes for administrators: plain text with CRLF line ends, which every
# Notepad shows as lines, made from one source with this version in it.
configure_file(${PROJECT_SOURCE_DIR}/docs/DEPLOY.txt.in ${CMAKE_BINARY_DIR}/DEPLOY.txt @ONLY NEWLINE_STYLE CRLF)

# Packing builds nothing itself: it takes what the build made, and says
# what is missing (pack-release.cmake).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(CODE "
    set(LAUNCHER_UNSIGNED \"$<TARGET_FILE:launcher>\")
    set(LAUNCHER_SIGNED \"${LAUNCHER_SIGNED}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install-launcher.cmake\")
")
install(FILES ${CMAKE_BINARY_DIR}/DEPLOY.txt ${CMAKE_BINARY_DIR}/LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME launcher-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_LAUNCHER_KIT_NAME ${LAUNCHER_KIT_NAME})
set(CPACK_LAUNCHER_KIT_FILES ${LAUNCHER_KIT_FILES})
set(CPACK_LAUNCHER_SIGNED ${LAUNCHER_SIGNED})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/pack-release.cmake)
include(CPack)

add_test(NAME release_archive
    COMMAND ${PROJECT_SOURCE_DIR}/tests/pe/check-archive.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:launcher>
            launcher-${PROJECT_VERSION}-win32.zip
            ${LAUNCHER_PACKED} ${LAUNCHER_OTHER_BUILD})
set_tests_properties(release_archive PROPERTIES FIXTURES_REQUIRED "test_kit;built_elsewhere")
