# The release key: the public half of the Ed25519 key that signs the update lists, as 64 hex
# digits. The plug-in trusts a list only when its signature verifies against it. A packager or
# the maker names their own key at configure time (-DSPCZ_RELEASE_PUBLIC_KEY=...; see README);
# the default is the maker's. Only update/UpdateSettings.cpp is compiled with it, so changing the
# key rebuilds that one file.

set(SPCZ_RELEASE_PUBLIC_KEY "cd52ccf0c98a7fefe41f3a805fb4460ec566114ce1cc81f64067b94a974f9535"
    CACHE STRING "Public half of the key that signs the update lists (64 hex digits)")

string(STRIP "${SPCZ_RELEASE_PUBLIC_KEY}" spcz_release_key)
string(TOLOWER "${spcz_release_key}" spcz_release_key)
string(LENGTH "${spcz_release_key}" spcz_release_key_length)
if(NOT spcz_release_key_length EQUAL 64 OR NOT spcz_release_key MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR
    "SPCZ_RELEASE_PUBLIC_KEY must be the release key's public half as 64 hex digits (what "
    "'veyrant-signlist public <seed-file>' prints), not \"${SPCZ_RELEASE_PUBLIC_KEY}\".")
endif()
if(spcz_release_key MATCHES "^0+$")
  message(FATAL_ERROR "SPCZ_RELEASE_PUBLIC_KEY is all zeros: that is no one's public key.")
endif()

set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/update/UpdateSettings.cpp PROPERTIES
  COMPILE_DEFINITIONS "SPCZ_RELEASE_PUBLIC_KEY=\"${spcz_release_key}\"")
