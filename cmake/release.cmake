# The release archive (`cpack` in build/win32): launcher.exe, signed when
# scripts/sign has signed this very build, and the deployment notes.

# A signature made for an earlier build no longer belongs to the program.
set(LAUNCHER_SIGNED ${CMAKE_BINARY_DIR}/launcher-signed.exe)
add_custom_command(TARGET launcher POST_BUILD COMMAND ${CMAKE_COMMAND} -E rm -f ${LAUNCHER_SIGNED})

# The notes are the README's deployment section as plain text with CRLF line
# ends, which every Notepad shows as lines.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## Deploying on Windows" deploy_start)
string(FIND "${readme}" "## Exit status" deploy_end)
math(EXPR deploy_length "${deploy_end} - ${deploy_start}")
string(SUBSTRING "${readme}" ${deploy_start} ${deploy_length} deploy_notes)
string(REGEX REPLACE "^## " "" deploy_notes "${deploy_notes}")
string(REPLACE "`" "" deploy_notes "${deploy_notes}")
string(REPLACE "\n" "\r\n" deploy_notes "${deploy_notes}")
file(WRITE ${CMAKE_BINARY_DIR}/DEPLOY.txt "${deploy_notes}")

# Packing needs launcher.exe built, not the test programs too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(CODE "
    set(program \"$<TARGET_FILE:launcher>\")
    if(EXISTS \"${LAUNCHER_SIGNED}\")
        set(program \"${LAUNCHER_SIGNED}\")
    endif()
    file(INSTALL \"\${program}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\" RENAME launcher.exe)
")
install(FILES ${CMAKE_BINARY_DIR}/DEPLOY.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME launcher-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/archive-in-name-order.cmake)
include(CPack)

add_test(NAME release_archive
    COMMAND ${PROJECT_SOURCE_DIR}/tests/pe/check-archive.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:launcher>
            ${CMAKE_BINARY_DIR}/signing-test/launcher-signed.exe launcher-${PROJECT_VERSION}-win32.zip)
set_tests_properties(release_archive PROPERTIES FIXTURES_REQUIRED signed_launcher)
