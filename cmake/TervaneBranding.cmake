# SPDX-License-Identifier: MIT
# The build's branding file names the help pages relative to the program's folder (app/CMakeLists.txt).
# A package that keeps the pages somewhere else writes its own with WriteBranding.cmake, whose links are
# absolute file URLs made here.

# tervane_file_url(<out> <absolute path>): "file://" and the path, every byte outside the unreserved set
# and "/" percent-encoded, so spaces, "#", "?" and non-ASCII bytes survive.
function(tervane_file_url out path)
    string(HEX "${path}" hex)
    string(LENGTH "${hex}" length)
    set(url "file://")
    set(i 0)
    while(i LESS length)
        string(SUBSTRING "${hex}" ${i} 2 pair)
        math(EXPR code "0x${pair}")
        if((code GREATER_EQUAL 48 AND code LESS_EQUAL 57) OR (code GREATER_EQUAL 65 AND code LESS_EQUAL 90)
           OR (code GREATER_EQUAL 97 AND code LESS_EQUAL 122) OR code EQUAL 45 OR code EQUAL 46 OR code EQUAL 95
           OR code EQUAL 126 OR code EQUAL 47)
            string(ASCII ${code} char)
            string(APPEND url "${char}")
        else()
            string(TOUPPER "${pair}" pair)
            string(APPEND url "%${pair}")
        endif()
        math(EXPR i "${i} + 2")
    endwhile()
    set(${out} "${url}" PARENT_SCOPE)
endfunction()
