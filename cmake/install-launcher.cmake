# Run when the release is packed: installs launcher.exe, or the signed copy
# scripts/sign made of it. The signed copy ships only when it is this build's
# launcher.exe signed: removing its signature must give back the build's
# bytes, or packing stops.
# Set by the caller: LAUNCHER_UNSIGNED, LAUNCHER_SIGNED (paths).
set(program "${LAUNCHER_UNSIGNED}")
if(EXISTS "${LAUNCHER_SIGNED}")
    find_program(OSSLSIGNCODE osslsigncode)
    if(NOT OSSLSIGNCODE)
        message(FATAL_ERROR "osslsigncode is needed to check ${LAUNCHER_SIGNED} (scripts/install-deps installs it)")
    endif()
    set(unsigned_again "${LAUNCHER_SIGNED}.unsigned-again")
    file(REMOVE "${unsigned_again}")
    execute_process(COMMAND "${OSSLSIGNCODE}" remove-signature -in "${LAUNCHER_SIGNED}" -out "${unsigned_again}"
                    RESULT_VARIABLE removed OUTPUT_QUIET ERROR_QUIET)
    set(same 1)
    if(removed EQUAL 0)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${unsigned_again}" "${LAUNCHER_UNSIGNED}"
                        RESULT_VARIABLE same)
    endif()
    file(REMOVE "${unsigned_again}")
    if(NOT same EQUAL 0)
        message(FATAL_ERROR "${LAUNCHER_SIGNED} is not this build's launcher.exe signed: without its signature it "
                            "is not ${LAUNCHER_UNSIGNED}. Sign this build with scripts/sign, or remove it.")
    endif()
    set(program "${LAUNCHER_SIGNED}")
endif()
file(INSTALL "${program}" DESTINATION "${CMAKE_INSTALL_PREFIX}" RENAME launcher.exe)
