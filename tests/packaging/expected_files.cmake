# What an installation holds, relative to the prefix: every file, nothing more.
# Needs ZERDAN_APP_ID; OFFICE_MODULE when the office client module is built. Sets ZERDAN_EXPECTED_FILES (sorted).
set(ZERDAN_EXPECTED_FILES
  bin/zerdan
  share/applications/${ZERDAN_APP_ID}.desktop
  share/metainfo/${ZERDAN_APP_ID}.metainfo.xml
  share/icons/hicolor/scalable/apps/zerdan.svg
  share/man/man1/zerdan.1.gz
  share/doc/zerdan/copyright
  share/doc/zerdan/changelog.gz)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND ZERDAN_EXPECTED_FILES share/icons/hicolor/${size}x${size}/apps/zerdan.png)
endforeach()
if(OFFICE_MODULE)
  list(APPEND ZERDAN_EXPECTED_FILES ${OFFICE_MODULE} share/lintian/overrides/zerdan)
endif()
list(SORT ZERDAN_EXPECTED_FILES)

# Fails with both lists and their differences when `actual` is not `expected`.
function(zerdan_expect_same_files what expected actual)
  set(missing ${expected})
  set(extra ${actual})
  if(actual)
    list(REMOVE_ITEM missing ${actual})
  endif()
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  if(missing OR extra)
    list(JOIN missing "\n  " m)
    list(JOIN extra "\n  " e)
    message(FATAL_ERROR "${what} differs from the expected files.\nMissing:\n  ${m}\nUnexpected:\n  ${e}")
  endif()
endfunction()
