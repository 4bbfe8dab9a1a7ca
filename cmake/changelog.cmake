# The newest entry of cmake/debian/changelog, the one source of the version: sets
# SUM_REPORT_CHANGELOG_VERSION to its version, SUM_REPORT_CHANGELOG_DATE to its day (YYYY-MM-DD, for
# the manual page) and SUM_REPORT_CHANGELOG_EPOCH to its time in seconds since 1970 UTC: the
# packages' time when SOURCE_DATE_EPOCH is not set, so that they come out the same from the same
# source whenever they are made. Included before project(), and by the release.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
file(STRINGS ${changelog} heading LIMIT_COUNT 1)
if(NOT heading MATCHES "^sum-report \\(([0-9]+(\\.[0-9]+)*)\\) ")
  message(FATAL_ERROR "${changelog}: no version in its first line: \"${heading}\"")
endif()
set(SUM_REPORT_CHANGELOG_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "${changelog}: no date in its latest trailer line: \"${trailer}\"")
endif()
set(fields day month_name year hour minute second sign offset_hours offset_minutes)
set(i 0)
foreach(field IN LISTS fields)
  math(EXPR i "${i} + 1")
  set(${field} "${CMAKE_MATCH_${i}}")
endforeach()
foreach(field day hour minute second offset_hours offset_minutes)
  # math would take a leading 0 for octal.
  string(REGEX REPLACE "^0+([0-9])" "\\1" ${field} "${${field}}")
endforeach()
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names ${month_name} month)
math(EXPR number "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" number ${number})
string(REGEX REPLACE "^([0-9])$" "0\\1" day_number ${day})
set(SUM_REPORT_CHANGELOG_DATE ${year}-${number}-${day_number})
# The days from 1970-01-01, by the civil calendar, counted in years that start in March so that
# the leap day comes last.
if(month LESS 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 10")
else()
  math(EXPR month "${month} - 2")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100
                + ${day_of_year} - 719468")
math(EXPR SUM_REPORT_CHANGELOG_EPOCH "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}
                                      - (${sign}1) * (${offset_hours} * 3600 + ${offset_minutes} * 60)")
