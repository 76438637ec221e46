# The third-party notices: tools/notices/make_notices.py writes THIRD-PARTY-NOTICES.txt at build
# time from what the shared code really holds (the JUCE modules compiled in, the libraries its
# code calls) and the installed packages' copyright files, and with it the resource table
# TalmNoticesData that embeds the text.
#
# The table is read from the shared code but linked only into what links the shared code (the
# plug-in formats, tests, benchmarks and tools): the text is made from the shared-code archive, so
# the archive cannot depend on it. The shared code declares the table itself (update/NoticesData.h).

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(spcz_notices_dir "${CMAKE_BINARY_DIR}/resources")
set(spcz_notices "${spcz_notices_dir}/THIRD-PARTY-NOTICES.txt")
set(spcz_notices_table "${CMAKE_BINARY_DIR}/notices/TalmNoticesData.cpp")
set(spcz_notices_stamp "${CMAKE_BINARY_DIR}/notices/notices.stamp")
set(spcz_notices_formats)
foreach(format IN LISTS spcz_formats)
  list(APPEND spcz_notices_formats --format ${format})
endforeach()

# The generator rewrites the text and the table only when they change; the stamp records the run.
add_custom_command(OUTPUT "${spcz_notices_stamp}"
  BYPRODUCTS "${spcz_notices}" "${spcz_notices_table}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/tools/notices/make_notices.py"
          --archive "$<TARGET_FILE:VeyrantSpectrumAnalyzer>"
          ${spcz_notices_formats}
          --compiler "${CMAKE_CXX_COMPILER}"
          --juce-modules "${JUCE_MODULES_DIR}"
          --fonts "${spcz_font_package}"
          --out "${spcz_notices}"
          --table "${spcz_notices_table}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${spcz_notices_stamp}"
  DEPENDS VeyrantSpectrumAnalyzer "${CMAKE_CURRENT_SOURCE_DIR}/tools/notices/make_notices.py"
  COMMENT "Writing the third-party notices"
  VERBATIM)

add_library(TalmNoticesData STATIC "${spcz_notices_table}" "${spcz_notices_stamp}")
set_target_properties(TalmNoticesData PROPERTIES POSITION_INDEPENDENT_CODE ON)

foreach(format IN LISTS spcz_formats)
  if(TARGET VeyrantSpectrumAnalyzer_${format})
    target_link_libraries(VeyrantSpectrumAnalyzer_${format} PRIVATE TalmNoticesData)
  endif()
endforeach()
