# Run by CPack once the archive is made: packs it again with its files in
# name order and every time fixed, so two builds of one commit give the same
# bytes. CPack adds files in the order the file system lists them, which
# differs between machines, and stamps them with the time of the build.
set(archive_time 946684800)  # 2000-01-01 00:00 UTC
file(GLOB names RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT names)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${archive_time}
            ${CMAKE_COMMAND} -E tar cf ${CPACK_PACKAGE_FILES} --format=zip -- ${names}
    WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
    COMMAND_ERROR_IS_FATAL ANY)
