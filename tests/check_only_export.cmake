# Fails unless GetFilterTable is the only symbol that the plug-in defines in
# its dynamic symbol table. Run with -DNM=<nm> -DPLUGIN=<file>.
execute_process(
    COMMAND ${NM} -D --defined-only ${PLUGIN}
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${PLUGIN}")
endif()

string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
endforeach()

if(NOT names STREQUAL "GetFilterTable")
    message(FATAL_ERROR "expected GetFilterTable as the only export, found: ${names}")
endif()
message(STATUS "only export: ${names}")
