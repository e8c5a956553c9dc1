# An extended-symbol library entry read from outside: the entry check, then
# the walk of an accepted element list by the automatic pen width.
velmora_fuzz_target(palettes_entry SOURCES palettes_entry_fuzz.cpp LIBS velmora_palettes)
