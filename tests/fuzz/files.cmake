# Fuzz targets of symbol files and images: the symbol-file reader (and the
# extended library's preview, which judges an entry by the same walk), the
# conversion of the older layout and the BMP mapping of the image import.
velmora_fuzz_target(symfile SOURCES symfile_fuzz.cpp LIBS velmora_files_core velmora_palettes)
velmora_fuzz_target(legacysym SOURCES legacysym_fuzz.cpp LIBS velmora_files_core)
velmora_fuzz_target(mapbmp SOURCES mapbmp_fuzz.cpp LIBS velmora_files_core)
# The open road end to end: a picture with or without a symbol file beside
# it, opened in the program on the headless desktop, drawn and shown. The
# image library is loaded by name from a program directory of the target's
# own; the forms and fonts come from the source tree's resources. One input
# may draw a whole window or import a picture of up to 512 MB, and the open
# gives up past its deadline of 1.5 s of processor time: an input above 30 s
# counts as hung.
velmora_fuzz_target(open LIBS velmora_files TIMEOUT 30 RSS_MB 2048)
target_compile_definitions(fuzz_open PRIVATE
  VELMORA_PICCONV_LIBRARY="$<TARGET_FILE:picconv>"
  VELMORA_RESOURCE_DIR="${CMAKE_SOURCE_DIR}/resources")
add_dependencies(fuzz_open picconv)
