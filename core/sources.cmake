# The console core, the processor and the boards: every source of these folders
# belongs to the library, so a new module needs no edit here.
file(GLOB TOLV_CORE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/core/*.cpp
    ${CMAKE_SOURCE_DIR}/core/input/*.cpp)
target_sources(tolvcore PRIVATE ${TOLV_CORE_SOURCES})
