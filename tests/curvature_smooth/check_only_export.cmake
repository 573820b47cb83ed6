# Fails unless GetFilterTable is the one symbol that PLUGIN defines in its
# dynamic symbol table. Run as: cmake -DNM=<nm> -DPLUGIN=<file> -P <this file>
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${PLUGIN}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL "GetFilterTable")
    message(FATAL_ERROR "${PLUGIN} exports [${names}], expected only GetFilterTable")
endif()
