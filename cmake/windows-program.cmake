# launcher.exe: a GUI program for Windows 95 and NT 4.0 onwards that links no
# C runtime and imports only from KERNEL32, ADVAPI32 and USER32.
# Every library the program links is named below, nothing by default.
set(CMAKE_CXX_STANDARD_LIBRARIES "")

add_executable(launcher WIN32 ${LAUNCHER_SOURCES} src/launcher/entry.cpp)
target_include_directories(launcher PRIVATE src)
target_compile_definitions(launcher PRIVATE WIN32_LEAN_AND_MEAN)
target_compile_options(launcher PRIVATE
    ${LAUNCHER_WARNINGS}
    -Os -march=i386                      # any 32-bit x86 a Windows 95 machine may have
    -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-tree-loop-distribute-patterns   # no hidden calls to memset/memcpy
    -fno-ident)
target_link_options(launcher PRIVATE
    -nostdlib -s
    -Wl,-e,_WinMainCRTStartup
    -Wl,--subsystem,windows:4.0
    -Wl,--major-os-version,4,--minor-os-version,0
    -Wl,--disable-reloc-section          # an EXE loads at its base; relocations only add size
    -Wl,--no-insert-timestamp)           # same sources, same bytes
target_link_libraries(launcher PRIVATE kernel32 advapi32 user32)

add_test(NAME pe_loads_on_windows_95_and_nt4
    COMMAND ${PROJECT_SOURCE_DIR}/tests/pe/check-pe.sh $<TARGET_FILE:launcher>
            ${PROJECT_SOURCE_DIR}/tests/pe/win95-nt4-imports.txt 8192)
add_subdirectory(tests/wine)
