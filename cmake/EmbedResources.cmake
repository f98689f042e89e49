# Embeds files into a static library as byte arrays, with a table that
# platform::EmbeddedResources looks resources up in by name or number and type.
#
#   demo_embed_resources(TARGET name
#       ENTRY NAME TRACK TYPE XM FILE path
#       ENTRY NUMBER 101 TYPE BITMAP FILE path ...)
#
# The target defines `std::span<const platform::ResourceEntry> <TARGET>_table()`
# declared by the generated header <TARGET>.h.

set(DEMO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

function(demo_embed_resources)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET" "")
    set(outDir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET})
    set(words ${ARG_UNPARSED_ARGUMENTS})
    set(sources "")
    set(rows "")
    set(decls "")
    set(index 0)
    list(LENGTH words count)
    set(i 0)
    while(i LESS count)
        list(GET words ${i} word)
        if(NOT word STREQUAL "ENTRY")
            message(FATAL_ERROR "demo_embed_resources: expected ENTRY, got ${word}")
        endif()
        math(EXPR i "${i} + 1")
        list(GET words ${i} keyKind)
        math(EXPR i "${i} + 1")
        list(GET words ${i} key)
        math(EXPR i "${i} + 2")
        list(GET words ${i} type)
        math(EXPR i "${i} + 2")
        list(GET words ${i} file)
        math(EXPR i "${i} + 1")
        get_filename_component(file ${file} ABSOLUTE)
        set(symbol embedded_${index})
        set(out ${outDir}/${symbol}.cpp)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${DEMO_EMBED_SCRIPT}
            DEPENDS ${file} ${DEMO_EMBED_SCRIPT}
            COMMENT "Embedding ${file}"
            VERBATIM)
        list(APPEND sources ${out})
        string(APPEND decls "extern const unsigned char ${symbol}[];\nextern const std::size_t ${symbol}_size;\n")
        if(keyKind STREQUAL "NAME")
            string(APPEND rows "    {\"${key}\", 0, \"${type}\", reinterpret_cast<const std::uint8_t*>(${symbol}), ${symbol}_size},\n")
        else()
            string(APPEND rows "    {nullptr, ${key}, \"${type}\", reinterpret_cast<const std::uint8_t*>(${symbol}), ${symbol}_size},\n")
        endif()
        math(EXPR index "${index} + 1")
    endwhile()
    set(header ${outDir}/${ARG_TARGET}.h)
    file(GENERATE OUTPUT ${header} CONTENT
"// Generated: the resources embedded in ${ARG_TARGET}.
#pragma once
#include <span>
#include \"platform/Resources.h\"

std::span<const platform::ResourceEntry> ${ARG_TARGET}_table();
")
    set(tableSource ${outDir}/${ARG_TARGET}_table.cpp)
    file(GENERATE OUTPUT ${tableSource} CONTENT
"// Generated: the table of resources embedded in ${ARG_TARGET}.
#include \"${ARG_TARGET}.h\"
#include <cstddef>
#include <cstdint>

${decls}
namespace {
const platform::ResourceEntry entries[] = {
${rows}};
}  // namespace

std::span<const platform::ResourceEntry> ${ARG_TARGET}_table() { return entries; }
")
    add_library(${ARG_TARGET} STATIC ${sources} ${tableSource})
    target_include_directories(${ARG_TARGET} PUBLIC ${outDir})
    target_link_libraries(${ARG_TARGET} PUBLIC platform PRIVATE demo_options)
endfunction()
