# The front end. Everything but the program entry builds into tolvfront, which calls the
# platform layer without choosing a backend: the program links it with the SDL backend,
# the tests with the headless one.
file(GLOB TOLV_FRONTEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*.cpp
     ${CMAKE_SOURCE_DIR}/frontend/dialogs/*.cpp)
list(REMOVE_ITEM TOLV_FRONTEND_SOURCES ${CMAKE_SOURCE_DIR}/frontend/main.cpp)
add_library(tolvfront STATIC ${TOLV_FRONTEND_SOURCES})
target_include_directories(tolvfront PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tolvfront PUBLIC tolvcommon tolvcore PRIVATE tolv_warnings)
target_compile_definitions(tolvfront PRIVATE TOLV_DEMO_IMAGE="${TOLV_DEMO_IMAGE}")

if(TOLV_FRONTEND)
    add_executable(tolvane ${CMAKE_SOURCE_DIR}/frontend/main.cpp)
    target_link_libraries(tolvane PRIVATE tolvfront tolvcommon tolvcore tolvplat_sdl
                          tolv_warnings)
    target_compile_definitions(tolvane PRIVATE TOLV_DEMO_IMAGE="${TOLV_DEMO_IMAGE}")
    add_dependencies(tolvane 6502_demo)
endif()
