# What the code relies on, checked at configure time:
#  - the JUCE version: kit/PictureCopy.cpp reaches into the framework's software renderer
#    (RenderingHelpers::SoftwareRendererSavedState and its clip regions), whose layout is no part of
#    JUCE's interface and changes between releases; the version is read from juce_core's own header,
#    so the modules really compiled are the ones checked;
#  - the DM Sans files that the build embeds (the two typefaces and their licence text, quoted in
#    the notices): each must have the SHA-256 that cmake/dm-sans.sha256 lists for the package
#    version tools/setup.sh installs.

set(SPCZ_JUCE_VERSION_REQUIRED 7.0.5)

function(spcz_check_juce_version modules_dir)
  set(header "${modules_dir}/juce_core/system/juce_StandardHeader.h")
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "JUCE's juce_core header ${header} is missing: JUCE_MODULES_DIR does not hold the "
                        "JUCE modules. This project needs JUCE ${SPCZ_JUCE_VERSION_REQUIRED} (Debian's "
                        "juce-modules-source; tools/setup.sh installs it).")
  endif()
  file(STRINGS "${header}" defines REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+[0-9]+")
  set(parts)
  foreach(name MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    set(value "")
    foreach(line IN LISTS defines)
      if(line MATCHES "^#define JUCE_${name}[ \t]+([0-9]+)")
        set(value "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(value STREQUAL "")
      message(FATAL_ERROR "${header} defines no JUCE_${name}: cannot tell which JUCE this is. This project "
                          "needs JUCE ${SPCZ_JUCE_VERSION_REQUIRED}.")
    endif()
    list(APPEND parts "${value}")
  endforeach()
  string(JOIN "." found ${parts})
  if(NOT found VERSION_EQUAL SPCZ_JUCE_VERSION_REQUIRED)
    message(FATAL_ERROR "JUCE ${found} found (${modules_dir}), but this project needs JUCE "
                        "${SPCZ_JUCE_VERSION_REQUIRED} exactly: kit/PictureCopy.cpp reads the software "
                        "renderer's internal state, whose layout differs between JUCE releases. Install "
                        "Debian's juce-modules-source ${SPCZ_JUCE_VERSION_REQUIRED} (tools/setup.sh) or point "
                        "JUCE_DIR at a JUCE ${SPCZ_JUCE_VERSION_REQUIRED} installation; moving to another "
                        "JUCE means checking that code against it and changing SPCZ_JUCE_VERSION_REQUIRED "
                        "in cmake/Pins.cmake.")
  endif()
endfunction()

function(spcz_check_font_files package_dir sums_file)
  file(STRINGS "${sums_file}" sums REGEX "^[0-9a-f]+  ")
  if(NOT sums)
    message(FATAL_ERROR "${sums_file} lists no checksums")
  endif()
  foreach(line IN LISTS sums)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      message(FATAL_ERROR "${sums_file}: a line that is no checksum: ${line}")
    endif()
    set(expected "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(path "${package_dir}/${name}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "The DM Sans file ${name} is missing from ${package_dir}. Run tools/setup.sh "
                          "first; it installs the typefaces.")
    endif()
    file(SHA256 "${path}" actual)
    if(NOT actual STREQUAL expected)
      message(FATAL_ERROR "The DM Sans file ${path} has the SHA-256 ${actual}, not the ${expected} that "
                          "${sums_file} lists for it: it is not the file this build embeds. Run "
                          "tools/setup.sh; it installs the pinned version of the package again.")
    endif()
  endforeach()
  # A changed file configures again, and is checked again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${sums_file}")
  foreach(line IN LISTS sums)
    string(REGEX REPLACE "^[0-9a-f]+  " "" name "${line}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${package_dir}/${name}")
  endforeach()
endfunction()
