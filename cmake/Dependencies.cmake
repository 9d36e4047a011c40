# Every dependency is a Debian package installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
# FFTW's threads libraries (libfftw3-dev ships them, without pkg-config files)
# hold the switch that makes its process-wide planners thread-safe.
find_library(FFTW3_THREADS_LIB fftw3_threads REQUIRED)
find_library(FFTW3F_THREADS_LIB fftw3f_threads REQUIRED)
add_library(fftw3_threads INTERFACE)
target_link_libraries(fftw3_threads INTERFACE ${FFTW3_THREADS_LIB} ${FFTW3F_THREADS_LIB} Threads::Threads)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# The editor's window on Linux: Xlib and Cairo's Xlib surface.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 cairo-xlib)
# The desktop portal on the session bus: sd-bus of libsystemd.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

# Fonts are embedded from the Debian packages at build time; nothing of them
# is kept in the source tree.
set(VELMORA_FONT_ROBOTO /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    CACHE FILEPATH "Roboto Regular (fonts-roboto-unhinted)")
set(VELMORA_FONT_SANS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    CACHE FILEPATH "DejaVu Sans (fonts-dejavu-core)")
set(VELMORA_FONT_SANS_BOLD /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    CACHE FILEPATH "DejaVu Sans Bold (fonts-dejavu-core)")

# zita-convolver ships no pkg-config file; it is a bench baseline only.
find_library(ZITA_CONVOLVER_LIB zita-convolver REQUIRED)
find_path(ZITA_CONVOLVER_INCLUDE zita-convolver.h REQUIRED)
add_library(zita_convolver INTERFACE)
target_link_libraries(zita_convolver INTERFACE ${ZITA_CONVOLVER_LIB} Threads::Threads)
target_include_directories(zita_convolver SYSTEM INTERFACE ${ZITA_CONVOLVER_INCLUDE})

set(VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "VST3 SDK subset shipped by juce-modules-source-data")
set(STB_INCLUDE_DIR /usr/include/stb CACHE PATH "stb headers (libstb-dev)")
