# Sets RESULT to whether SIGNED is UNSIGNED with a signature added: removing
# its signature gives back UNSIGNED byte for byte. Used when the release is
# packed, for launcher.exe and the test kit's programs alike.
function(is_signed_copy unsigned signed result)
    find_program(OSSLSIGNCODE osslsigncode)
    if(NOT OSSLSIGNCODE)
        message(FATAL_ERROR "osslsigncode is needed to check ${signed} (scripts/install-deps installs it)")
    endif()
    set(unsigned_again "${signed}.unsigned-again")
    file(REMOVE "${unsigned_again}")
    execute_process(COMMAND "${OSSLSIGNCODE}" remove-signature -in "${signed}" -out "${unsigned_again}"
                    RESULT_VARIABLE removed OUTPUT_QUIET ERROR_QUIET)
    set(same 1)
    if(removed EQUAL 0)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${unsigned_again}" "${unsigned}"
                        RESULT_VARIABLE same)
    endif()
    file(REMOVE "${unsigned_again}")
    if(same EQUAL 0)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()
