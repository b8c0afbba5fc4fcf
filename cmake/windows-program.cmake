# launcher.exe: a GUI program for Windows 95 and NT 4.0 onwards that links no
# C runtime and imports only from KERNEL32 and ADVAPI32.
# Every library the program links is named below, nothing by default.
set(CMAKE_CXX_STANDARD_LIBRARIES "")

enable_language(RC)

# The version resource and manifest carry the one version number, from project().
set(LAUNCHER_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(LAUNCHER_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
# The publisher's names, given when building a release, for inventory tools
# and application-control rules; each is left out of the resource when empty.
set(LAUNCHER_COMPANY_NAME "" CACHE STRING "CompanyName in the version resource (left out when empty)")
set(LAUNCHER_LEGAL_COPYRIGHT "" CACHE STRING "LegalCopyright in the version resource (the licence's copyright line when empty)")
set(copyright "${LAUNCHER_LEGAL_COPYRIGHT}")
if(copyright STREQUAL "")
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright LIMIT_COUNT 1)
endif()
# The licence as both archives ship it: with CRLF line ends, which every Notepad shows as lines.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE @ONLY NEWLINE_STYLE CRLF)
function(version_value variable key text)
    set(line "")
    if(NOT text STREQUAL "")
        # The resource compiler reads a backslash as an escape and a doubled quote as one quote.
        string(REPLACE "\\" "\\\\" text "${text}")
        string(REPLACE "\"" "\"\"" text "${text}")
        set(line "            VALUE \"${key}\", \"${text}\"")
    endif()
    set(${variable} "${line}" PARENT_SCOPE)
endfunction()
version_value(LAUNCHER_COMPANY_VALUE CompanyName "${LAUNCHER_COMPANY_NAME}")
version_value(LAUNCHER_COPYRIGHT_VALUE LegalCopyright "${copyright}")
set(LAUNCHER_MANIFEST ${CMAKE_BINARY_DIR}/launcher.manifest)
configure_file(src/launcher/launcher.manifest ${LAUNCHER_MANIFEST} @ONLY)

# How a program with no C runtime is built: launcher.exe, and the benchmark's
# floor and child, which must cost what a program of the launcher's kind costs.
add_library(no_runtime INTERFACE)
target_compile_definitions(no_runtime INTERFACE WIN32_LEAN_AND_MEAN)
target_compile_options(no_runtime INTERFACE $<$<COMPILE_LANGUAGE:CXX>:
    ${LAUNCHER_WARNINGS}
    -Os -march=i386                      # any 32-bit x86 a Windows 95 machine may have
    -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-tree-loop-distribute-patterns   # no hidden calls to memset/memcpy
    -fno-ident>)
target_link_options(no_runtime INTERFACE
    -nostdlib -s
    -Wl,-e,_WinMainCRTStartup
    -Wl,--subsystem,windows:4.0
    -Wl,--major-os-version,4,--minor-os-version,0
    # Hardened as today's Windows expects; Windows 95, 98, Me and NT 4.0
    # ignore these bits. Relocations let Vista and later load it anywhere.
    -Wl,--dynamicbase,--enable-reloc-section
    -Wl,--nxcompat,--no-seh,--tsaware
    -Wl,--no-insert-timestamp)           # same sources, same bytes

# A program built from the launcher's sources, with the version resource and
# the given manifest.
function(add_launcher_program name manifest)
    set(LAUNCHER_MANIFEST ${manifest})
    set(resources ${CMAKE_BINARY_DIR}/${name}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/src/launcher/launcher.rc.in ${resources} @ONLY)
    # The resource compiler reads the manifest by name; a changed manifest must rebuild.
    set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS ${manifest})
    add_executable(${name} WIN32 ${LAUNCHER_SOURCES} ${PROJECT_SOURCE_DIR}/src/launcher/entry.cpp ${resources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE no_runtime kernel32 advapi32)
endfunction()

add_launcher_program(launcher ${LAUNCHER_MANIFEST})
