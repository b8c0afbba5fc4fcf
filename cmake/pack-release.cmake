# Run by CPack once the release archive is made. CPack adds files in the order
# the file system lists them, which differs between machines, and stamps them
# with the time of the build: so the archive is packed again with its files
# in name order and every time fixed, and so is the test kit, made beside it
# from the very launcher.exe the archive holds and the suite's programs. Two
# builds of one commit give the same bytes. SHA256SUMS beside them, in
# sha256sum's format, lets a download be checked (sha256sum -c).
# A signed release's kit holds its programs as scripts/sign signed them.
# Set in release.cmake: CPACK_LAUNCHER_KIT_NAME, CPACK_LAUNCHER_KIT_FILES,
# CPACK_LAUNCHER_SIGNED.
include("${CMAKE_CURRENT_LIST_DIR}/signed-copy.cmake")
set(archive_time 946684800)  # 2000-01-01 00:00 UTC

function(pack_in_name_order folder archive)
    file(GLOB names RELATIVE "${folder}" "${folder}/*")
    list(SORT names)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${archive_time}
                ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip -- ${names}
        WORKING_DIRECTORY "${folder}"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

pack_in_name_order("${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_PACKAGE_FILES}")

foreach(file IN LISTS CPACK_LAUNCHER_KIT_FILES)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The test kit needs ${file}: build every target first (cmake --build --preset win32).")
    endif()
endforeach()
set(kit_folder "${CPACK_TEMPORARY_DIRECTORY}-tests")
set(kit "${CPACK_PACKAGE_DIRECTORY}/${CPACK_LAUNCHER_KIT_NAME}")
file(REMOVE_RECURSE "${kit_folder}")
file(COPY ${CPACK_LAUNCHER_KIT_FILES} "${CPACK_TEMPORARY_DIRECTORY}/launcher.exe" DESTINATION "${kit_folder}")
# Signed, the whole kit is signed, so that a policy allowing the publisher
# allows it: each program only as this build's program signed.
if(EXISTS "${CPACK_LAUNCHER_SIGNED}")
    foreach(file IN LISTS CPACK_LAUNCHER_KIT_FILES)
        if(NOT file MATCHES "[.]exe$")
            continue()
        endif()
        get_filename_component(name "${file}" NAME)
        get_filename_component(build "${file}" DIRECTORY)
        set(signed FALSE)
        if(EXISTS "${build}/signed-kit/${name}")
            is_signed_copy("${file}" "${build}/signed-kit/${name}" signed)
        endif()
        if(NOT signed)
            message(FATAL_ERROR "The release is signed, but ${build}/signed-kit/${name} is not this build's ${name} "
                                "signed, and a signed release signs its whole test kit: sign this build with scripts/sign.")
        endif()
        file(COPY_FILE "${build}/signed-kit/${name}" "${kit_folder}/${name}")
    endforeach()
endif()
pack_in_name_order("${kit_folder}" "${kit}")
file(REMOVE_RECURSE "${kit_folder}")

set(sums "")
foreach(archive ${CPACK_PACKAGE_FILES} "${kit}")
    get_filename_component(name "${archive}" NAME)
    file(SHA256 "${archive}" sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
