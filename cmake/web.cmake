# The web build (make web): emcmake cmake -S . -B build-web. Included from
# CMakeLists.txt when the compiler is Emscripten's, after the engine and the
# game; it makes build-web/index.html with quillmoor.js, .wasm and .data (the
# packed assets), the web app manifest, the service worker and the icons.

set(QM_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/platform/backends/web/page)

# The app's sources that need no command line, SQLite or SDL: the driver's
# protocol, type registration and the ad settings.
add_executable(quillmoor
  src/app/web/main.cpp src/app/driver.cpp src/app/ad_commands.cpp src/app/register.cpp src/app/ad_settings.cpp
  src/app/follow_settings.cpp
  src/platform/backends/house_ads.cpp src/platform/backends/scripted_ads.cpp src/platform/backends/openal_audio.cpp
  src/platform/backends/web/web_window.cpp src/platform/backends/web/web_store.cpp
  src/platform/backends/web/web_haptics.cpp)
target_link_libraries(quillmoor PRIVATE qm_game)
target_compile_options(quillmoor PRIVATE ${QM_WARNINGS})
target_compile_definitions(quillmoor PRIVATE QM_VERSION="${PROJECT_VERSION}")
set_source_files_properties(src/app/ad_settings.cpp PROPERTIES COMPILE_DEFINITIONS
  "QM_AD_SDK_KEY=\"${QUILLMOOR_AD_SDK_KEY}\";QM_AD_UNIT_BANNER=\"${QUILLMOOR_AD_UNIT_BANNER}\";QM_AD_UNIT_INTERSTITIAL=\"${QUILLMOOR_AD_UNIT_INTERSTITIAL}\";QM_AD_UNIT_REWARDED=\"${QUILLMOOR_AD_UNIT_REWARDED}\"")
set_target_properties(quillmoor PROPERTIES SUFFIX ".js")

include(cmake/ui_sprites.cmake)
include(cmake/sounds.cmake)
# The font atlas baker runs on the build machine: a host compiler makes it
# from the engine's font code (no GL, no game).
find_program(QM_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(QM_HOST_ATLAS_TOOL ${CMAKE_BINARY_DIR}/host/font_atlas)
set(QM_HOST_ATLAS_SOURCES ${CMAKE_SOURCE_DIR}/tools/font_atlas.cpp ${CMAKE_SOURCE_DIR}/src/platform/font.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/log.cpp ${CMAKE_SOURCE_DIR}/src/platform/gl/stb_impl.cpp)
add_custom_command(
  OUTPUT ${QM_HOST_ATLAS_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${QM_HOST_CXX} -std=c++20 -O2 -I${QM_ENGINE_INCLUDE} -isystem /usr/include/stb ${QM_HOST_ATLAS_SOURCES}
          -pthread -o ${QM_HOST_ATLAS_TOOL}
  DEPENDS ${QM_HOST_ATLAS_SOURCES} ${CMAKE_SOURCE_DIR}/src/platform/font.hpp
  COMMENT "Font atlas baker (host)"
  VERBATIM)
set(QM_FONT_ATLAS_TOOL ${QM_HOST_ATLAS_TOOL})
set(QM_FONT_ATLAS_DEPENDS ${QM_HOST_ATLAS_TOOL})
include(cmake/font_atlas.cmake)

# The page: our shell, the manifest, the service worker and the icons.
find_program(QM_RSVG_CONVERT rsvg-convert REQUIRED)
set(QM_PAGE_FILES "")
foreach(f index.html manifest.webmanifest sw.js)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${QM_PAGE_DIR}/${f} ${CMAKE_BINARY_DIR}/${f}
    DEPENDS ${QM_PAGE_DIR}/${f} VERBATIM)
  list(APPEND QM_PAGE_FILES ${CMAKE_BINARY_DIR}/${f})
endforeach()
foreach(px 192 512)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon-${px}.png
    COMMAND ${QM_RSVG_CONVERT} --width=${px} --height=${px} --format=png --output=${CMAKE_BINARY_DIR}/icon-${px}.png
            ${QM_PAGE_DIR}/icon.svg
    DEPENDS ${QM_PAGE_DIR}/icon.svg VERBATIM)
  list(APPEND QM_PAGE_FILES ${CMAKE_BINARY_DIR}/icon-${px}.png)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${QM_PAGE_DIR}/icon.svg ${CMAKE_BINARY_DIR}/icon.svg
  DEPENDS ${QM_PAGE_DIR}/icon.svg VERBATIM)
list(APPEND QM_PAGE_FILES ${CMAKE_BINARY_DIR}/icon.svg)
add_custom_target(web_page ALL DEPENDS ${QM_PAGE_FILES})

# Assets packed into quillmoor.data (SHELL: keeps CMake from merging the
# repeated flags), read from /assets by the game.
file(GLOB_RECURSE QM_PACKED_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/scenes/* ${CMAKE_SOURCE_DIR}/assets/models/*)
set(QM_PRELOAD
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/scenes@/assets/scenes"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/models@/assets/models"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/assets/ui@/assets/ui"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/assets/sounds@/assets/sounds"
  "SHELL:--preload-file ${QUILLMOOR_FONT_FILE}@/assets/font/Comfortaa-Bold.ttf"
  "SHELL:--preload-file ${QM_FONT_ATLAS}@/assets/font/atlas.bin")
string(JOIN "," QM_WEB_EXPORTS _main _malloc _free _qm_command)
target_link_options(quillmoor PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXPORTED_FUNCTIONS=${QM_WEB_EXPORTS}
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,addRunDependency,removeRunDependency
  -lopenal -lidbfs.js "SHELL:--pre-js ${QM_PAGE_DIR}/store.js" ${QM_PRELOAD})
set_property(TARGET quillmoor APPEND PROPERTY LINK_DEPENDS ${QM_PAGE_DIR}/store.js ${QM_PACKED_ASSETS}
             ${QM_FONT_ATLAS} ${CMAKE_BINARY_DIR}/assets/sounds/sounds.txt ${QM_UI_SPRITES})
add_dependencies(quillmoor web_page)
