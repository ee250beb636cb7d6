# Configures a build of its own with station settings other than the defaults,
# builds the settings probe there and checks that the embedded scripts and the
# HTTP scope both carry the configured hosts, and none of the defaults.
#   cmake -DSOURCE=<repo> -DWORK=<folder> -P settings_check.cmake

set(stream stream.example.test)
set(widget widgets.example.test)
set(site site.example.test)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DRVT_BUILD_GTK=OFF
          -DRVT_STREAM_HOST=${stream} -DRVT_WIDGET_HOST=${widget} -DRVT_SITE_HOST=${site}
          -DRVT_WIDGET_RADIO=42 -DRVT_WIDGET_HASH=c0ffee
  OUTPUT_QUIET RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring with other settings failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target settings_probe -j4
                OUTPUT_QUIET RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the probe failed")
endif()

set(stats_url "https://${stream}:11608/stats?sid=1&json=1")
set(history_url "https://${stream}:11608/played?sid=1&type=json")
set(widget_url "https://${widget}/widgets,customBox/index&custom=true&widget=player&radio=42&hash=c0ffee")
set(cover_url "https://${site}/wp-json/radio-velmora/v1/cover")
execute_process(
  COMMAND ${WORK}/tests/native/assets/settings_probe /metadata.js /features.js ${stats_url}
          ${history_url} ${widget_url} ${cover_url}?q=x
          https://stream.radiovelmora.pl:11608/stats?sid=1&json=1
  OUTPUT_VARIABLE probe RESULT_VARIABLE probed)
if(NOT probed EQUAL 0)
  message(FATAL_ERROR "the probe failed")
endif()

set(failures "")
# `found` is TRUE when `text` must hold `part`, FALSE when it must not.
macro(expect_part text part found what)
  string(FIND "${text}" "${part}" at)
  set(has TRUE)
  if(at EQUAL -1)
    set(has FALSE)
  endif()
  if(NOT has STREQUAL "${found}")
    string(APPEND failures "  ${what}\n")
  endif()
endmacro()
macro(expect_scope url allowed)
  string(JSON admitted GET "${probe}" scope "${url}")
  if(NOT admitted STREQUAL "${allowed}")
    string(APPEND failures "  the scope gives ${admitted} for ${url}\n")
  endif()
endmacro()

string(JSON metadata GET "${probe}" assets /metadata.js)
string(JSON features GET "${probe}" assets /features.js)
foreach(value "\"${stream}\"" "\"${widget}\"" "\"${site}\"" "\"42\"" "\"c0ffee\"")
  expect_part("${metadata}" "${value}" TRUE "metadata.js has no ${value}")
endforeach()
expect_part("${features}" "\"${stream}\"" TRUE "features.js has no ${stream}")
foreach(script metadata features)
  expect_part("${${script}}" "radiovelmora.pl" FALSE "${script}.js still names a default host")
  expect_part("${${script}}" "@RVT_" FALSE "${script}.js still holds a placeholder")
endforeach()
foreach(url "${stats_url}" "${history_url}" "${widget_url}" "${cover_url}?q=x")
  expect_scope("${url}" ON)
endforeach()
expect_scope("https://stream.radiovelmora.pl:11608/stats?sid=1&json=1" OFF)

if(failures)
  message(FATAL_ERROR "with other station settings:\n${failures}")
endif()
