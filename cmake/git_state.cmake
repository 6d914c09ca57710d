# Writes "<commit>\n<commit time>\n<modified>\n" of the source tree to OUT,
# touching the file only when the text changes (so builds stay incremental).
set(commit "")
set(commit_time "")
set(modified "false")
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(commit "")
  endif()
  if(commit)
    # The commit time in UTC, as RFC 3339 with "Z": the date part becomes the
    # "-devYYYYMMDD" of development versions and must not depend on the zone
    # of whoever made the commit.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd --date=format-local:%Y-%m-%dT%H:%M:%SZ
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status STREQUAL "")
      set(modified "true")
    endif()
  endif()
endif()
set(text "${commit}\n${commit_time}\n${modified}\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
