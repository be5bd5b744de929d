# Runs the snapshot tool into a fresh folder and checks that it wrote the components'
# PNGs, and that the meter and the strip look as their references in REFERENCE
# (x1, x1.5 and x2: one folder per scale factor) within 16/255 a pixel; where
# they differ is left in OUT/x1/differences and so on.
# Called as: cmake -DTOOL=... -DOUT=... -DREFERENCE=... -P check_snapshots.cmake

set(expected
    meter_rest meter_m50 meter_m12 meter_0 meter_p3 meter_p25 meter_p55 meter_inactive
    waveform_flat waveform_guitar
    string_normal string_hovered string_checked
    window_waiting window_in_tune window_too_low window_too_high window_locked
    splash_mid)

# The tool must choose the offscreen platform by itself.
unset(ENV{QT_QPA_PLATFORM})

execute_process(COMMAND ${TOOL} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "without a folder the tool should exit with 2, got ${rc}")
endif()

# --help prints the usage, and is no folder to write into.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} --help WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc
    OUTPUT_VARIABLE printed ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT printed MATCHES "^usage: tonkelo-snapshots \\[--scale FACTOR\\] \\[--against REFERENCE\\] DIR")
    message(FATAL_ERROR "--help should print the usage and exit with 0, got ${rc}: ${printed}")
endif()
execute_process(COMMAND ${TOOL} --bogus WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc
    OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "an unknown option should exit with 2, got ${rc}")
endif()
foreach(bad 0.5 x)
    execute_process(COMMAND ${TOOL} --scale ${bad} ${OUT}/bad WORKING_DIRECTORY ${OUT}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 2)
        message(FATAL_ERROR "--scale ${bad} should exit with 2, got ${rc}")
    endif()
endforeach()
file(GLOB written ${OUT}/*)
if(written)
    message(FATAL_ERROR "options were taken for folders: ${written}")
endif()

execute_process(COMMAND ${TOOL} ${OUT}/nested RESULT_VARIABLE rc OUTPUT_VARIABLE printed)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tonkelo-snapshots failed with ${rc}")
endif()

foreach(name IN LISTS expected)
    set(png ${OUT}/nested/${name}.png)
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "missing ${png}")
    endif()
    file(READ ${png} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "${png} is not a PNG")
    endif()
    string(FIND "${printed}" "${png}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the tool did not print ${png}")
    endif()
endforeach()

# On a scaled screen the images hold device pixels: the 380 x 200 meter at 1.5.
execute_process(COMMAND ${TOOL} --scale 1.5 ${OUT}/scaled RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tonkelo-snapshots --scale 1.5 failed with ${rc}")
endif()
# A PNG's width and height are the two 4-byte numbers from byte 16 on.
file(READ ${OUT}/scaled/meter_rest.png size OFFSET 16 LIMIT 8 HEX)
if(NOT size STREQUAL "0000023a0000012c")
    message(FATAL_ERROR "meter_rest.png at 1.5 is not 570 x 300: ${size}")
endif()

# The references were painted by QPainter alone; the needle and the line are
# now filled by the widgets' own code, which must look the same to the eye.
foreach(scale 1 1.5 2)
    execute_process(COMMAND ${TOOL} --scale ${scale} --against ${REFERENCE}/x${scale} ${OUT}/x${scale}
        RESULT_VARIABLE rc OUTPUT_VARIABLE printed ERROR_VARIABLE complaints)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "at scale ${scale} the snapshots differ from their references: "
            "${complaints}; see ${OUT}/x${scale}/differences")
    endif()
    string(REGEX MATCHALL "[^\n]*pixels differ[^\n]*" compared "${printed}")
    list(LENGTH compared count)
    if(count LESS 11)
        message(FATAL_ERROR "at scale ${scale} only ${count} references were compared")
    endif()
    message(STATUS "scale ${scale}: ${compared}")
endforeach()
