# Fuzz targets of symbol files and images: the symbol-file reader, the
# conversion of the older layout and the BMP mapping of the image import.
velmora_fuzz_target(symfile SOURCES symfile_fuzz.cpp LIBS velmora_files_core)
velmora_fuzz_target(legacysym SOURCES legacysym_fuzz.cpp LIBS velmora_files_core)
velmora_fuzz_target(mapbmp SOURCES mapbmp_fuzz.cpp LIBS velmora_files_core)
