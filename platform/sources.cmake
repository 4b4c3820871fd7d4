# The platform layer in place of the Windows services. Sources shared by both backends
# sit in platform/, each backend's in its folder.
file(GLOB TOLV_PLAT_SHARED CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
file(GLOB TOLV_PLAT_HEADLESS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/headless/*.cpp)

add_library(tolvplat_headless STATIC ${TOLV_PLAT_SHARED} ${TOLV_PLAT_HEADLESS})
target_include_directories(tolvplat_headless PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tolvplat_headless PRIVATE tolv_warnings)
target_compile_definitions(tolvplat_headless PUBLIC TOLV_PLAT_HEADLESS=1)

if(TOLV_FRONTEND)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
    pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
    set(TOLV_IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends CACHE PATH
        "Folder of Dear ImGui's backend sources")
    set(TOLV_IMGUI_SDLRENDERER ${TOLV_IMGUI_BACKENDS}/imgui_impl_sdlrenderer.cpp)
    if(NOT EXISTS ${TOLV_IMGUI_SDLRENDERER})
        message(FATAL_ERROR "imgui_impl_sdlrenderer.cpp not found in ${TOLV_IMGUI_BACKENDS}: "
                            "install libimgui-dev or set TOLV_IMGUI_BACKENDS")
    endif()
    file(GLOB TOLV_PLAT_SDL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sdl/*.cpp)
    add_library(tolvplat_sdl STATIC ${TOLV_PLAT_SHARED} ${TOLV_PLAT_SDL}
                ${TOLV_IMGUI_SDLRENDERER})
    target_include_directories(tolvplat_sdl PUBLIC ${CMAKE_SOURCE_DIR})
    target_include_directories(tolvplat_sdl PUBLIC /usr/include/imgui/backends)
    target_link_libraries(tolvplat_sdl PUBLIC PkgConfig::SDL2 PkgConfig::IMGUI)
    target_compile_definitions(tolvplat_sdl PUBLIC TOLV_PLAT_SDL=1)
    # ImGui's own backend source is not ours to keep warning-free.
    set_source_files_properties(${TOLV_IMGUI_SDLRENDERER} PROPERTIES COMPILE_OPTIONS "-w")
    target_link_libraries(tolvplat_sdl PRIVATE tolv_warnings)
endif()
