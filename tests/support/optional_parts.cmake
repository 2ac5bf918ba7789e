# The optional parts that configure left out for want of their packages (PARTS, "; " between them):
# none passes; some fail where VELTO_REQUIRE_READERS=1 asks for everything, and are skipped otherwise.
if(PARTS STREQUAL "")
  message("every optional part is built")
  return()
endif()
if("$ENV{VELTO_REQUIRE_READERS}" STREQUAL "1")
  message(FATAL_ERROR "left out of this build: ${PARTS} (VELTO_REQUIRE_READERS=1 asks for every part)")
endif()
message("SKIPPED: left out of this build: ${PARTS}")
