# Embedded resources: the DM Sans typefaces (copied from the npm package that tools/setup.sh
# installs, never committed) and the pictures in resources/ (made by tools/artwork, committed),
# compiled into the static library SpczBinaryData (header "BinaryData.h", namespace BinaryData)
# and linked into the shared code. The order below is the index order of the table.

set(spcz_font_package "${SPCZ_FONT_PACKAGE}")  # its files' checksums are checked in cmake/Pins.cmake
set(spcz_asset_dir "${CMAKE_BINARY_DIR}/resources")

set(spcz_font_pairs
  "400Regular/DMSans_400Regular.ttf=DMSans-Regular.ttf"
  "700Bold/DMSans_700Bold.ttf=DMSans-Bold.ttf")

set(spcz_assets)
foreach(pair IN LISTS spcz_font_pairs)
  string(REPLACE "=" ";" pair_parts "${pair}")
  list(GET pair_parts 0 font_source)
  list(GET pair_parts 1 font_asset)
  if(NOT EXISTS "${spcz_font_package}/${font_source}")
    message(FATAL_ERROR
      "The DM Sans typeface ${font_source} is missing from ${spcz_font_package}. "
      "Run tools/setup.sh first; it installs the typefaces.")
  endif()
  # COPYONLY also makes the configure step depend on the source file.
  configure_file("${spcz_font_package}/${font_source}" "${spcz_asset_dir}/${font_asset}" COPYONLY)
  list(APPEND spcz_assets "${spcz_asset_dir}/${font_asset}")
endforeach()

foreach(picture IN ITEMS scene@1x.jpg scene@2x.jpg talm-samples-wordmark-white.png)
  set(picture_path "${CMAKE_CURRENT_SOURCE_DIR}/resources/${picture}")
  if(NOT EXISTS "${picture_path}")
    message(FATAL_ERROR "resources/${picture} is missing; tools/artwork makes it.")
  endif()
  list(APPEND spcz_assets "${picture_path}")
endforeach()

# The generator step only depends on its list of inputs, which is written at every configure:
# a changed picture re-runs the configure, and with it the generator.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${spcz_assets})

juce_add_binary_data(SpczBinaryData
  HEADER_NAME "BinaryData.h"
  NAMESPACE BinaryData
  SOURCES ${spcz_assets})

target_link_libraries(VeyrantSpectrumAnalyzer PUBLIC SpczBinaryData)
