# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the texts of the Windows zip: the readmes with each filter's version
# taken from the information text inside its .auf file, and the licence, all
# with Windows line ends; the English readme in UTF-8 with a byte-order mark,
# the Japanese one in Shift-JIS (CP932).
# The readmes name each filter's version as @<DISPLAY NAME>_VERSION@.
# cmake -DPLUGINS=<.auf>,<.auf>… -DSOURCE=… -DLICENCE=… -DOUTPUT=… -P win32_texts.cmake

# The information text is "<name><Shift-JIS bytes> version <n>". The file is
# searched as hexadecimal text, two digits a byte.
function(version_of name out)
    string(HEX "${name}" name_bytes)
    string(HEX " version " version_bytes)
    # After the name: bytes that are neither spaces nor control characters.
    set(word "(2[1-9a-f]|[3-6][0-9a-f]|7[0-9a-e]|[89a-f][0-9a-f])*")
    string(REPLACE "," ";" plugins "${PLUGINS}")
    set(found OFF)
    foreach(plugin IN LISTS plugins)
        file(READ ${plugin} bytes HEX)
        if(bytes MATCHES "${name_bytes}${word}${version_bytes}((3[0-9]|2e)+)")
            set(found ON)
            break()
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "no \"${name} ... version\" information text in ${PLUGINS}")
    endif()
    string(REGEX MATCHALL ".." digits "${CMAKE_MATCH_2}")
    set(version "")
    foreach(digit IN LISTS digits)
        math(EXPR code "0x${digit}")
        string(ASCII ${code} character)
        string(APPEND version "${character}")
    endforeach()
    set(${out} ${version} PARENT_SCOPE)
endfunction()

# write_crlf(FILE TEXT): TEXT with Windows line ends.
function(write_crlf file text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${file} "${text}")
endfunction()

version_of(Dravik DRAVIK_VERSION)
version_of(Velloran VELLORAN_VERSION)

file(READ ${SOURCE}/readme_en.txt text)
string(CONFIGURE "${text}" text @ONLY)
string(ASCII 239 187 191 byte_order_mark)
write_crlf(${OUTPUT}/readme_en.txt "${byte_order_mark}${text}")

file(READ ${SOURCE}/readme_ja.txt text)
string(CONFIGURE "${text}" text @ONLY)
write_crlf(${OUTPUT}/readme_ja.utf-8.txt "${text}")
execute_process(COMMAND iconv -f UTF-8 -t CP932
                INPUT_FILE ${OUTPUT}/readme_ja.utf-8.txt OUTPUT_FILE ${OUTPUT}/readme_ja.txt
                RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}/readme_ja.utf-8.txt)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "iconv could not write readme_ja.txt in CP932")
endif()

file(READ ${LICENCE} text)
write_crlf(${OUTPUT}/COPYING.txt "${text}")
