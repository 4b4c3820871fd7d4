# The front end: the program itself, on the SDL backend of the platform layer.
file(GLOB TOLV_FRONTEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/drivers/windows/*.cpp)
add_executable(tolvane ${TOLV_FRONTEND_SOURCES})
target_link_libraries(tolvane PRIVATE tolvcommon tolvcore tolvplat_sdl tolv_warnings)
target_compile_definitions(tolvane PRIVATE
    TOLV_DEMO_IMAGE="${TOLV_DEMO_IMAGE}")
add_dependencies(tolvane 6502_demo)
