# Run when the release is packed: installs launcher.exe, or the signed copy
# scripts/sign made of it. The signed copy ships only when it is this build's
# launcher.exe signed: removing its signature must give back the build's
# bytes, or packing stops.
# Set by the caller: LAUNCHER_UNSIGNED, LAUNCHER_SIGNED (paths).
include("${CMAKE_CURRENT_LIST_DIR}/signed-copy.cmake")
set(program "${LAUNCHER_UNSIGNED}")
if(EXISTS "${LAUNCHER_SIGNED}")
    is_signed_copy("${LAUNCHER_UNSIGNED}" "${LAUNCHER_SIGNED}" signed)
    if(NOT signed)
        message(FATAL_ERROR "${LAUNCHER_SIGNED} is not this build's launcher.exe signed: without its signature it "
                            "is not ${LAUNCHER_UNSIGNED}. Sign this build with scripts/sign, or remove it.")
    endif()
    set(program "${LAUNCHER_SIGNED}")
endif()
file(INSTALL "${program}" DESTINATION "${CMAKE_INSTALL_PREFIX}" RENAME launcher.exe)
