# Run by CTest (see CMakeLists.txt here): cmake -DSOURCE_DIR=... -DWORK=... -DTOOL=...
#   -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=... -DDEFAULT_KEY=... -P ConfiguredKey.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(common -S "${SOURCE_DIR}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    -DSPCZ_BUILD_TESTS=OFF -DSPCZ_BUILD_BENCH=OFF -DSPCZ_BUILD_TOOLS=OFF)

# Values that are no public key: each one stops the configuration with the setting's message.
foreach(bad "abc" "${DEFAULT_KEY}0" "g${DEFAULT_KEY}" "0000000000000000000000000000000000000000000000000000000000000000" " ")
  execute_process(COMMAND ${CMAKE_COMMAND} ${common} -B "${WORK}/bad" "-DSPCZ_RELEASE_PUBLIC_KEY=${bad}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "the build was configured with the release key \"${bad}\"")
  endif()
  if(NOT err MATCHES "SPCZ_RELEASE_PUBLIC_KEY (must be the release key's public half|is all zeros)")
    message(FATAL_ERROR "the release key \"${bad}\" was refused without the setting's message:\n${err}")
  endif()
endforeach()

# A fresh key from the signing tool, written in capitals: the build holds its 32 bytes, and not
# the default key's.
execute_process(COMMAND "${TOOL}" keygen "${WORK}/fresh.seed"
                RESULT_VARIABLE result OUTPUT_VARIABLE out)
string(REGEX MATCH "^[0-9a-f]+" fresh "${out}")
string(LENGTH "${fresh}" length)
if(NOT result EQUAL 0 OR NOT length EQUAL 64)
  message(FATAL_ERROR "the signing tool made no key: ${out}")
endif()
string(TOUPPER "${fresh}" freshUpper)

execute_process(COMMAND ${CMAKE_COMMAND} ${common} -B "${WORK}/good" "-DSPCZ_RELEASE_PUBLIC_KEY=${freshUpper}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build was not configured with a fresh key:\n${err}")
endif()

if(GENERATOR MATCHES "Ninja")
  set(object "CMakeFiles/VeyrantSpectrumAnalyzer.dir/update/UpdateSettings.cpp.o")
else()
  set(object "update/UpdateSettings.cpp.o")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/good" --target "${object}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(objectFile "${WORK}/good/CMakeFiles/VeyrantSpectrumAnalyzer.dir/update/UpdateSettings.cpp.o")
if(NOT result EQUAL 0 OR NOT EXISTS "${objectFile}")
  message(FATAL_ERROR "the source that holds the key did not compile:\n${out}\n${err}")
endif()

file(READ "${objectFile}" bytes HEX)
string(FIND "${bytes}" "${fresh}" freshAt)
string(FIND "${bytes}" "${DEFAULT_KEY}" defaultAt)
if(freshAt LESS 0)
  message(FATAL_ERROR "the build configured with ${fresh} does not hold that key")
endif()
if(NOT defaultAt LESS 0)
  message(FATAL_ERROR "the build configured with ${fresh} still holds the default key")
endif()

file(REMOVE_RECURSE "${WORK}")
message(STATUS "a build configured with ${fresh} holds it")
