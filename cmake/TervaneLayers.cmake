# SPDX-License-Identifier: MIT
# Layers are libraries that link only downward, and the build enforces it: a layer's sources see their own
# folder and the public headers of the layers they link, nothing else. Each layer gets two include roots in
# the build tree, made of links into the source tree:
#   layers/<target>/public/<folder>/<header>  only the headers the layer offers (PUBLIC)
#   layers/<target>/private/<folder>          the whole folder, private headers included (PRIVATE)
# So `#include "ui/Main.h"` does not resolve in a layer that does not link the Qt window, and a backend's
# private header (platform/linux/...) resolves only inside the platform layer.

# tervane_layer(<target> FOLDER <folder> [PUBLIC_HEADERS <header>...])
# Without PUBLIC_HEADERS every header directly in <folder> is public (not those of its subfolders).
function(tervane_layer target)
    cmake_parse_arguments(ARG "" "FOLDER" "PUBLIC_HEADERS" ${ARGN})
    set(source ${PROJECT_SOURCE_DIR}/${ARG_FOLDER})
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    if(NOT ARG_PUBLIC_HEADERS)
        file(GLOB ARG_PUBLIC_HEADERS CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    endif()
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/public/${ARG_FOLDER})
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        file(CREATE_LINK ${source}/${header} ${root}/public/${ARG_FOLDER}/${header} SYMBOLIC)
    endforeach()
    # clang-tidy finds a folder's own rules beside the header it is looking at.
    if(EXISTS ${source}/.clang-tidy)
        file(CREATE_LINK ${source}/.clang-tidy ${root}/public/${ARG_FOLDER}/.clang-tidy SYMBOLIC)
    endif()
    get_filename_component(parent ${root}/private/${ARG_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/private/${ARG_FOLDER} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root}/public PRIVATE ${root}/private)
    set_property(TARGET ${target} PROPERTY TERVANE_PRIVATE_INCLUDE ${root}/private)
    tervane_apply_flags(${target})
endfunction()
