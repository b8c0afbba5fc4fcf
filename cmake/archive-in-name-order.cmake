# Run by CPack once the archive is made: packs it again with its files in
# name order and every time fixed, so two builds of one commit give the same
# bytes, and writes its checksum beside it. CPack adds files in the order the
# file system lists them, which differs between machines, and stamps them
# with the time of the build.
set(archive_time 946684800)  # 2000-01-01 00:00 UTC
file(GLOB names RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT names)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${archive_time}
            ${CMAKE_COMMAND} -E tar cf ${CPACK_PACKAGE_FILES} --format=zip -- ${names}
    WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
    COMMAND_ERROR_IS_FATAL ANY)

# SHA256SUMS beside the archive where CPack puts it, in sha256sum's format, so
# a download can be checked against what was published (sha256sum -c).
get_filename_component(archive_name "${CPACK_PACKAGE_FILES}" NAME)
file(SHA256 "${CPACK_PACKAGE_FILES}" archive_sum)
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${archive_sum}  ${archive_name}\n")
