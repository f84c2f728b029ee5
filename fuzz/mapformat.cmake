add_fuzz_target(NAME fuzz_mapformat_mif SOURCES mapformat_fuzz.cpp LIBS Mapvault DEFINES MAPFORMAT_FUZZ_MIF)
add_fuzz_target(NAME fuzz_mapformat_vsf SOURCES mapformat_fuzz.cpp LIBS Mapvault DEFINES MAPFORMAT_FUZZ_VSF)
add_fuzz_target(NAME fuzz_mapformat_vgf SOURCES mapformat_fuzz.cpp LIBS Mapvault DEFINES MAPFORMAT_FUZZ_VGF)
add_fuzz_target(NAME fuzz_mapformat_osm SOURCES mapformat_fuzz.cpp LIBS Mapvault DEFINES MAPFORMAT_FUZZ_OSM)
