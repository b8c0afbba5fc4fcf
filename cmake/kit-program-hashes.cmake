# Writes the table of the kit's programs and the SHA-256 of the bytes built
# for each (kit/rules/kit_programs.h), for the suite to carry inside it.
# cmake -DLIST=FILE -DOUTPUT=FILE -P kit-program-hashes.cmake, FILE's lines
# being NAME|PATH|OPTIONAL.
file(STRINGS "${LIST}" programs)
set(rows "")
foreach(program IN LISTS programs)
    string(REPLACE "|" ";" fields "${program}")
    list(GET fields 0 name)
    list(GET fields 1 path)
    list(GET fields 2 optional)
    file(SHA256 "${path}" sum)
    string(REPLACE "\\" "\\\\" name "${name}")
    string(APPEND rows "    {\"${name}\", L\"${sum}\", ${optional}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by the build (cmake/kit-program-hashes.cmake): the kit's programs and their bytes' SHA-256.
#include \"rules/kit_programs.h\"

const KitProgram KitPrograms[] = {
${rows}};
const size_t KitProgramCount = sizeof KitPrograms / sizeof KitPrograms[0];
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
