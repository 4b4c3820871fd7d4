# Assembling 6502 programs into iNES images at build time (ca65/ld65 from cc65).
#
#   tolv_6502_image(NAME
#       SOURCES file.s [more.s ...]
#       [CONFIG file.cfg]        linker configuration, default tests/fixtures/nrom.cfg
#       [OUTDIR dir]             default ${CMAKE_BINARY_DIR}/fixtures
#       [SUFFIX .bin])           output extension, default .nes (a raw binary takes .bin)
#
# Produces <OUTDIR>/<NAME><SUFFIX> and a target 6502_<NAME> that is part of ALL. The
# include path holds tests/fixtures, so sources can `.include "nes.inc"`.

find_program(TOLV_CA65 ca65 REQUIRED)
find_program(TOLV_LD65 ld65 REQUIRED)

set(TOLV_FIXTURE_DIR "${CMAKE_BINARY_DIR}/fixtures" CACHE INTERNAL "")
set(TOLV_6502_INCLUDE "${CMAKE_SOURCE_DIR}/tests/fixtures" CACHE INTERNAL "")

function(tolv_6502_image name)
    cmake_parse_arguments(ARG "" "CONFIG;OUTDIR;SUFFIX" "SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "tolv_6502_image(${name}): no SOURCES")
    endif()
    if(NOT ARG_CONFIG)
        set(ARG_CONFIG "${CMAKE_SOURCE_DIR}/tests/fixtures/nrom.cfg")
    endif()
    if(NOT ARG_OUTDIR)
        set(ARG_OUTDIR "${TOLV_FIXTURE_DIR}")
    endif()
    if(NOT ARG_SUFFIX)
        set(ARG_SUFFIX ".nes")
    endif()
    file(GLOB includes "${TOLV_6502_INCLUDE}/*.inc")
    set(objdir "${CMAKE_CURRENT_BINARY_DIR}/6502_${name}")
    set(objects "")
    foreach(src IN LISTS ARG_SOURCES)
        get_filename_component(abs "${src}" ABSOLUTE)
        get_filename_component(base "${src}" NAME_WE)
        get_filename_component(srcdir "${abs}" DIRECTORY)
        file(GLOB localIncludes "${srcdir}/*.inc")
        set(obj "${objdir}/${base}.o")
        add_custom_command(
            OUTPUT "${obj}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${objdir}"
            COMMAND ${TOLV_CA65} -g -I "${TOLV_6502_INCLUDE}" -I "${srcdir}" -o "${obj}" "${abs}"
            DEPENDS "${abs}" ${includes} ${localIncludes}
            COMMENT "ca65 ${src}"
            VERBATIM)
        list(APPEND objects "${obj}")
    endforeach()
    set(out "${ARG_OUTDIR}/${name}${ARG_SUFFIX}")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${ARG_OUTDIR}"
        COMMAND ${TOLV_LD65} -C "${ARG_CONFIG}" -o "${out}" ${objects}
        DEPENDS ${objects} "${ARG_CONFIG}"
        COMMENT "ld65 ${name}${ARG_SUFFIX}"
        VERBATIM)
    add_custom_target(6502_${name} ALL DEPENDS "${out}")
endfunction()
